// Font faces and the base sizes of text and glyphs.
//
// The pages set text in "Arial" and "Arial Narrow", regular (400) and bold
// (700), upright. Faces are found through fontconfig (where the two families
// are normally the metric-compatible Liberation faces); a family that
// fontconfig cannot find gives cairo's own "Arial" face.
#pragma once

#include <cairo.h>

#include <string>

// A new reference to a face of its own, shared with no other caller (not
// even through cairo's font caches), so that the thread that uses it never
// meets another thread in them; the caller destroys it.
cairo_font_face_t* CreateCairoFont(const std::wstring& family, cairo_font_slant_t slant,
                                   cairo_font_weight_t weight);

// The base text and glyph sizes in centimetres, taken from the tuning values
// BASE_FONT_SIZE and BASE_GLYPH_SIZE at first use. The live tape pages set
// them while other threads may paint: the values are atomic.
double GetBaseFontSize();
void SetBaseFontSize(double cm);
double GetBaseGlyphSize();
void SetBaseGlyphSize(double cm);
