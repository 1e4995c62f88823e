// The XSLT step from a built report to HTML, and the libraries' error
// messages in the program log.
#include "reports/xml_report_builder.h"

#include "baselib/exception.h"
#include "baselib/log.h"
#include "baselib/text.h"

#include <libxml/parser.h>
#include <libxml/xmlIO.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
// A report's transformation reads nothing but the two texts it is given:
// external entities, DTDs and documents named by URL are refused.
xmlParserInputPtr ReportRefuseEntity(const char* url, const char*, xmlParserCtxtPtr context)
{
    // The url may be null, and a null for %s is undefined in printf formatting, so an empty text
    // stands in for it.
    XsltErrorHandler(nullptr, "Внешний ресурс не загружается: %s\n", url ? url : "");
    (void)context;
    // A null input tells libxml2 that the resource could not be had.
    return nullptr;
}

// The libraries' process-wide setup, made once and released at exit; no
// call releases it in between, so other users of the libraries keep theirs.
class ReportXsltLibrary
{
public:
    ReportXsltLibrary()
    {
        xmlInitParser();
        // The loader is a process-wide setting of libxml2, so it also governs parsing done
        // elsewhere in the process.
        xmlSetExternalEntityLoader(ReportRefuseEntity);
        xsltSetGenericErrorFunc(nullptr, XsltErrorHandler);
        prefs = xsltNewSecurityPrefs();
        // An option without a check set is allowed by libxslt, so each kind of access has to be
        // forbidden by name.
        for (xsltSecurityOption option : {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE,
                                          XSLT_SECPREF_CREATE_DIRECTORY,
                                          XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK})
            xsltSetSecurityPrefs(prefs, option, xsltSecurityForbid);
    }
    ~ReportXsltLibrary()
    {
        // libxslt is built on libxml2, so its globals go before the parser's.
        xsltFreeSecurityPrefs(prefs);
        xsltCleanupGlobals();
        xmlCleanupParser();
    }
    xsltSecurityPrefsPtr Prefs() const { return prefs; }

private:
    xsltSecurityPrefsPtr prefs = nullptr;
};

const ReportXsltLibrary& ReportLibrary()
{
    // Made by the first transformation; the language makes the initialisation of a local static
    // run once even when threads race to it.
    static const ReportXsltLibrary library;
    return library;
}

struct ReportDocFree
{
    void operator()(xmlDocPtr d) const { xmlFreeDoc(d); }
};
using ReportDoc = std::unique_ptr<xmlDoc, ReportDocFree>;

struct ReportStyleFree
{
    void operator()(xsltStylesheetPtr s) const { xsltFreeStylesheet(s); }
};
using ReportStyle = std::unique_ptr<xsltStylesheet, ReportStyleFree>;

struct ReportTransformFree
{
    void operator()(xsltTransformContextPtr c) const { xsltFreeTransformContext(c); }
};

ReportDoc ReportParse(const std::string& text)
{
    // xmlReadMemory takes the length as an int. A longer text gives null, the same result as a
    // parse failure, so the caller needs one test.
    if (text.size() > static_cast<size_t>(INT32_MAX))
        return nullptr;
    // NOENT puts the text of entities in place of their references; NONET keeps the parser off the
    // network.
    return ReportDoc(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                   XML_PARSE_NOENT | XML_PARSE_NONET));
}
} // namespace

void XsltErrorHandler(void*, const char* format, ...)
{
    if (!format)
        return;
    va_list args;
    va_start(args, format);
    va_list again;
    // The measuring call below uses up its argument list, so the formatting call needs a copy of
    // its own.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (length > 0)
    {
        // One more than the length, for the terminating zero: a message of 5 characters takes a
        // buffer of 6, and 5 are kept.
        std::vector<char> buffer(static_cast<size_t>(length) + 1);
        std::vsnprintf(buffer.data(), buffer.size(), format, again);
        text.assign(buffer.data(), static_cast<size_t>(length));
    }
    va_end(again);
    if (!text.empty())
        VLog::Instance().Write(VLogRecord(ToWide(text), 1));
}

// Parses both texts, compiles the stylesheet, applies it under the library's security preferences
// and returns the result as the stylesheet's output settings serialise it. A failure at any step
// throws, so a returned text is never empty.
std::string VXMLReportBuilder::TransformXslt(const std::string& source,
                                             const std::string& stylesheet)
{
    const ReportXsltLibrary& library = ReportLibrary();
    ReportDoc sourceDoc = ReportParse(source);
    ReportDoc styleDoc = ReportParse(stylesheet);
    if (!sourceDoc || !styleDoc)
        V_FAULT("Не удалось сформировать html-документ.");
    // Set again for each transformation, because the handler is process-wide and other code may
    // have replaced it since the library was set up.
    xsltSetGenericErrorFunc(nullptr, XsltErrorHandler);
    // The compiled stylesheet owns its document from here on.
    ReportStyle style(xsltParseStylesheetDoc(styleDoc.get()));
    if (!style)
        V_FAULT("Не удалось сформировать html-документ.");
    // Without the release both owners would free the document.
    styleDoc.release();

    std::unique_ptr<xsltTransformContext, ReportTransformFree> context(
        xsltNewTransformContext(style.get(), sourceDoc.get()));
    // The preferences must be on the context before the stylesheet is applied, since they are
    // checked while it runs.
    if (!context || xsltSetCtxtSecurityPrefs(library.Prefs(), context.get()) != 0)
        V_FAULT("Не удалось сформировать html-документ.");
    const char* params[] = {nullptr};
    ReportDoc result(
        xsltApplyStylesheetUser(style.get(), sourceDoc.get(), params, nullptr, nullptr, context.get()));
    // A stylesheet that stops itself or fails midway can still leave a partial result, so the
    // state is tested as well as the pointer.
    if (!result || context->state != XSLT_STATE_OK)
        V_FAULT("Не удалось сформировать html-документ.");
    xmlChar* bytes = nullptr;
    int size = 0;
    // An empty result is saved without an error but with no bytes, and it counts as a failure
    // here.
    if (xsltSaveResultToString(&bytes, &size, result.get(), style.get()) != 0 || !bytes ||
        size <= 0)
    {
        xmlFree(bytes);
        V_FAULT("Не удалось сохранить html-документ.");
    }
    std::string text(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
    xmlFree(bytes);
    return text;
}
