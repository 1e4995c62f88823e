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
#include <unordered_set>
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

// Font options that free themselves.
struct GrlibOptionsRelease
{
    void operator()(cairo_font_options_t* o) const { cairo_font_options_destroy(o); }
};
using GrlibOptions = std::unique_ptr<cairo_font_options_t, GrlibOptionsRelease>;

GrlibOptions GrlibCopyOptions(const cairo_font_options_t* options)
{
    return GrlibOptions(cairo_font_options_copy(options));
}

// The scaled fonts one thread holds, and what it needs to work out the
// fonts cairo makes from them when a recorded page is written: writing a
// page to a vector surface takes the font with the surface's options over
// the font's own, and its analysis takes it through the transform the page
// is painted with; the document's glyph subsets take each face unscaled.
// These are worked out exactly as cairo does (the same matrix arithmetic on
// the same operands), so that cairo finds the held font rather than a
// released one.
class VGrlibFontPins
{
public:
    VGrlibFontPins() = default;
    VGrlibFontPins(const VGrlibFontPins&) = delete;
    VGrlibFontPins& operator=(const VGrlibFontPins&) = delete;
    ~VGrlibFontPins()
    {
        for (cairo_scaled_font_t* font : held)
            cairo_scaled_font_destroy(font);
    }

    void PinContext(cairo_t* cr)
    {
        cairo_scaled_font_t* font = cairo_get_scaled_font(cr);
        if (cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS || held.count(font))
            return;
        held.insert(cairo_scaled_font_reference(font));
        Source source;
        source.face = cairo_scaled_font_get_font_face(font);
        cairo_scaled_font_get_font_matrix(font, &source.matrix);
        cairo_scaled_font_get_ctm(font, &source.ctm);
        source.options.reset(cairo_font_options_create());
        cairo_scaled_font_get_font_options(font, source.options.get());
        PinUnscaled(source.face);
        for (const Target& target : targets)
            PinDerived(source, target);
        sources.push_back(std::move(source));
    }

    void PinTarget(cairo_t* cr)
    {
        Target target;
        target.options.reset(cairo_font_options_create());
        cairo_surface_get_font_options(cairo_get_target(cr), target.options.get());
        // The page's pattern takes the context's inverse transform; its
        // analysis replays the page through that matrix inverted.
        double xx = 1, yx = 0, xy = 0, yy = 1;
        cairo_device_to_user_distance(cr, &xx, &yx);
        cairo_device_to_user_distance(cr, &xy, &yy);
        cairo_matrix_init(&target.transform, xx, yx, xy, yy, 0, 0);
        if (cairo_matrix_invert(&target.transform) != CAIRO_STATUS_SUCCESS)
            cairo_matrix_init_identity(&target.transform);
        for (const Target& known : targets)
            if (SameLinear(known.transform, target.transform) &&
                cairo_font_options_equal(known.options.get(), target.options.get()))
                return;
        for (const Source& source : sources)
            PinDerived(source, target);
        targets.push_back(std::move(target));
    }

private:
    struct Source
    {
        cairo_font_face_t* face = nullptr;
        cairo_matrix_t matrix{}, ctm{};
        GrlibOptions options;
    };
    struct Target
    {
        cairo_matrix_t transform{};
        GrlibOptions options;
    };

    static bool SameLinear(const cairo_matrix_t& a, const cairo_matrix_t& b)
    {
        return a.xx == b.xx && a.yx == b.yx && a.xy == b.xy && a.yy == b.yy;
    }

    void Pin(cairo_font_face_t* face, const cairo_matrix_t& matrix, const cairo_matrix_t& ctm,
             const cairo_font_options_t* options)
    {
        cairo_scaled_font_t* font = cairo_scaled_font_create(face, &matrix, &ctm, options);
        if (cairo_scaled_font_status(font) == CAIRO_STATUS_SUCCESS && held.insert(font).second)
            return;
        cairo_scaled_font_destroy(font);
    }

    void PinUnscaled(cairo_font_face_t* face)
    {
        for (cairo_font_face_t* known : faces)
            if (known == face)
                return;
        faces.push_back(face);
        cairo_matrix_t identity;
        cairo_matrix_init_identity(&identity);
        GrlibOptions options(cairo_font_options_create());
        cairo_font_options_set_hint_style(options.get(), CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
        Pin(face, identity, identity, options.get());
    }

    void PinDerived(const Source& source, const Target& target)
    {
        GrlibOptions written = GrlibCopyOptions(target.options.get());
        cairo_font_options_merge(written.get(), source.options.get());
        if (!cairo_font_options_equal(written.get(), source.options.get()))
            Pin(source.face, source.matrix, source.ctm, written.get());
        const cairo_matrix_t& m = target.transform;
        if (m.xx == 1 && m.yx == 0 && m.xy == 0 && m.yy == 1)
            return;
        cairo_matrix_t ctm;
        cairo_matrix_multiply(&ctm, &m, &source.ctm);
        Pin(source.face, source.matrix, ctm, source.options.get());
        Pin(source.face, source.matrix, ctm, written.get());
    }

    std::unordered_set<cairo_scaled_font_t*> held;
    std::vector<Source> sources;
    std::vector<Target> targets;
    std::vector<cairo_font_face_t*> faces;
};

thread_local VGrlibFontPins grlibFontPins;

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

void PinContextFont(cairo_t* cr)
{
    grlibFontPins.PinContext(cr);
}

void PinFontsForTarget(cairo_t* cr)
{
    grlibFontPins.PinTarget(cr);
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
