#include "grlib/fonts.h"

#include "baselib/text.h"
#include "calclib/options/debug_values.h"

#include <cairo-ft.h>
#include <fontconfig/fcfreetype.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// True when fontconfig's match for the pattern is the asked family or one of
// its aliases, i.e. a family listed before the generic names that the
// configuration appends to every pattern as the last resort.
bool GrlibFontFamilyFound(FcPattern* substituted, FcPattern* match)
{
    FcChar8* matched = nullptr;
    if (FcPatternGetString(match, FC_FAMILY, 0, &matched) != FcResultMatch)
        return false;
    static const char* const generic[] = {"sans-serif", "serif", "monospace", "cursive",
                                          "fantasy", "system-ui", "emoji", "math"};
    FcChar8* family = nullptr;
    for (int i = 0; FcPatternGetString(substituted, FC_FAMILY, i, &family) == FcResultMatch; ++i)
    {
        for (const char* g : generic)
            if (FcStrCmpIgnoreCase(family, reinterpret_cast<const FcChar8*>(g)) == 0)
                return false;
        if (FcStrCmpIgnoreCase(family, matched) == 0)
            return true;
    }
    return false;
}

// The FreeType face under one cairo face, with a FreeType library of its
// own: nothing of it is reachable from another face, so no other thread
// ever touches it. Released when cairo releases the face, which may be
// after the thread that made it has ended (a surface still holds it).
struct GrlibOwnFtFace
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    ~GrlibOwnFtFace()
    {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

const cairo_user_data_key_t grlibOwnFtFaceKey{};

void GrlibReleaseOwnFtFace(void* data)
{
    delete static_cast<GrlibOwnFtFace*>(data);
}

// A cairo face over a FreeType face opened anew from the match's file.
// cairo hands every caller that asks for the same file with the same
// options one shared face, and with it one set of scaled fonts, which its
// font cache does not let two threads create and release at once (an
// assertion ends the process). A face of its own is nobody else's: the
// rendering options still come from the match, so the text is set alike.
cairo_font_face_t* GrlibOwnFace(FcPattern* match)
{
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch)
        return nullptr;
    int index = 0;
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    auto own = std::make_unique<GrlibOwnFtFace>();
    if (FT_Init_FreeType(&own->library) != 0 ||
        FT_New_Face(own->library, reinterpret_cast<const char*>(file), index, &own->face) != 0)
        return nullptr;
    FcPatternDel(match, FC_FT_FACE);
    if (!FcPatternAddFTFace(match, FC_FT_FACE, own->face))
        return nullptr;
    cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(match);
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS)
    {
        cairo_font_face_destroy(face);
        return nullptr;
    }
    if (cairo_font_face_set_user_data(face, &grlibOwnFtFaceKey, own.get(),
                                      GrlibReleaseOwnFtFace) != CAIRO_STATUS_SUCCESS)
    {
        // Without the release the FreeType face would go while cairo
        // still uses it: the face goes first.
        cairo_font_face_destroy(face);
        return nullptr;
    }
    own.release();
    return face;
}

cairo_font_face_t* GrlibFindFontFace(const std::string& family, cairo_font_slant_t slant,
                                     cairo_font_weight_t weight)
{
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return nullptr;
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT,
                        weight == CAIRO_FONT_WEIGHT_BOLD ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT,
                        slant == CAIRO_FONT_SLANT_ITALIC    ? FC_SLANT_ITALIC
                        : slant == CAIRO_FONT_SLANT_OBLIQUE ? FC_SLANT_OBLIQUE
                                                            : FC_SLANT_ROMAN);
    cairo_font_face_t* face = nullptr;
    if (FcConfigSubstitute(nullptr, pattern, FcMatchPattern))
    {
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        if (match && result == FcResultMatch && GrlibFontFamilyFound(pattern, match))
            face = GrlibOwnFace(match);
        if (match)
            FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return face;
}

std::atomic<double>& GrlibBaseFontSize()
{
    static std::atomic<double> value(BASE_FONT_SIZE::Instance().value);
    return value;
}

std::atomic<double>& GrlibBaseGlyphSize()
{
    static std::atomic<double> value(BASE_GLYPH_SIZE::Instance().value);
    return value;
}
} // namespace

cairo_font_face_t* CreateCairoFont(const std::wstring& family, cairo_font_slant_t slant,
                                   cairo_font_weight_t weight)
{
    cairo_font_face_t* face = GrlibFindFontFace(ToUtf8(family), slant, weight);
    if (!face)
        face = cairo_toy_font_face_create("Arial", slant, weight);
    return face;
}

double GetBaseFontSize()
{
    return GrlibBaseFontSize().load(std::memory_order_relaxed);
}

void SetBaseFontSize(double cm)
{
    GrlibBaseFontSize().store(cm, std::memory_order_relaxed);
}

double GetBaseGlyphSize()
{
    return GrlibBaseGlyphSize().load(std::memory_order_relaxed);
}

void SetBaseGlyphSize(double cm)
{
    GrlibBaseGlyphSize().store(cm, std::memory_order_relaxed);
}
