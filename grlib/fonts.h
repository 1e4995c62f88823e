// Font faces and the base sizes of text and glyphs.
//
// The pages set text in "Arial" and "Arial Narrow", regular (400) and bold
// (700), upright. Faces are found through fontconfig (where the two families
// are normally the metric-compatible Liberation faces); a family that
// fontconfig cannot find gives cairo's own "Arial" face.
#pragma once

#include <cairo.h>

#include <string>

// A new reference to a face of its own, shared with no other caller, so that
// the scaled fonts made from it are made and used by one thread only; the
// caller destroys it.
cairo_font_face_t* CreateCairoFont(const std::wstring& family, cairo_font_slant_t slant,
                                   cairo_font_weight_t weight);

// Keeps, for the rest of the calling thread, a reference to the context's
// scaled font and to the fonts that writing it to the vector targets named
// with PinFontsForTarget makes from it. cairo's font cache keeps the font it
// made last whichever thread made it; a font whose last other reference is
// gone can then be released by another thread at the moment its own thread
// takes it up again, and cairo's check on that release ends the process. A
// font held by its thread is never released elsewhere. Text calls pin their
// font before drawing or measuring.
void PinContextFont(cairo_t* cr);
// Names the context's target and transform as one that recorded pages are
// painted through (a PDF or SVG page): its fonts, made from every font the
// thread pins, are pinned too. Called before painting.
void PinFontsForTarget(cairo_t* cr);

// The base text and glyph sizes in centimetres, taken from the tuning values
// BASE_FONT_SIZE and BASE_GLYPH_SIZE at first use. The live tape pages set
// them while other threads may paint: the values are atomic.
double GetBaseFontSize();
void SetBaseFontSize(double cm);
double GetBaseGlyphSize();
void SetBaseGlyphSize(double cm);
