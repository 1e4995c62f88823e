// VXMLReportBuilder: the template-driven report builder.
//
// A report template is an XML file (an operator-edited file, read as outside
// input) whose "report" element names the report and says where the result
// goes, whose "parameter" elements are the values a user may edit before a
// build, and whose PARAMETER, QUERY and CHART elements a build replaces by
// values, query rows and charts. A template meant for HTML output is an XSLT
// style sheet that carries the report element among its own elements:
// inside an XSLT element (a named xsl:template that nothing calls, say),
// since the XSLT library refuses a top-level element in no namespace.
//
// Placeholders are a name between two "%" (or "%#", a name and "%" for query
// columns in the user's formats), matched without regard to case. Values are
// pasted as text everywhere except into the "sql" attribute of QUERY and
// "graph" elements: there a placeholder that meets a value stays, and the
// name and value are recorded for that element (GetSqlValues), so that the
// query runs them as bound parameters and a typed quote cannot change the
// statement.
//
// Errors are standard run-time errors in the form "%1% %2%:%3%" (message,
// source file, line), "Null pointer %1%:%2%" and "Out of bounds %1%:%2%"; a
// cancelled build raises VUserException. One thread uses a builder at a
// time.
#pragma once

#include <wx/xml/xml.h>

#include <cstdint>
#include <ctime>
#include <deque>
#include <list>
#include <locale>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class SHA1;
class VIBBlob;
class VIBDatabase;
class VIBDataHandlerParameter;
class VIBField;
struct VIBTransaction;
class VPreview;
class VProgressInterface;

using VSubstList = std::map<std::wstring, std::wstring>;

// A statement whose recorded placeholders became parameter markers, and the
// values to bind to them in marker order (texts; the server converts them to
// the compared type).
struct VReportStatement
{
    std::wstring text;
    std::vector<std::wstring> values;
};
// Turns every placeholder of the statement that has a recorded value ("%",
// name, "%", the name matched without regard to case) into a marker: a
// placeholder that fills a whole quoted literal replaces the literal, one
// inside a longer literal splits it ('x' || marker || 'y'), one outside
// literals stands alone. A marker inside a literal is cast to a text of the
// value's length, so that it stays a text wherever the literal stood. Quoted
// identifiers and comments are left as they are.
VReportStatement MakeReportStatement(const std::wstring& sql, const VSubstList& values);

// "key=value;key=value": entries split at ";" (empty ones dropped), each at
// "=" into exactly two parts, both trimmed; the first entry of a key wins.
// An entry with no or several "=" raises "Ошибка разбора строки: %1%".
VSubstList ParseSubstList(const std::wstring& text);

class VXMLReportBuilder
{
public:
    explicit VXMLReportBuilder(bool protect);
    VXMLReportBuilder(const VXMLReportBuilder&) = delete;
    VXMLReportBuilder& operator=(const VXMLReportBuilder&) = delete;

    // --- Template (report_template.cpp)
    // Reads the file (at most MAX_TEMPLATE_SIZE bytes, a regular file) and
    // the report element's attributes; throws "Ошибка загрузки XML: %1%",
    // "Файл не является шаблоном ведомости: %1%" or bad_lexical_cast for
    // "order".
    void LoadTemplate(const std::wstring& path);
    const std::wstring& GetTemplateFile() const { return templateFile; }
    const std::wstring& GetName() const { return name; }
    const std::wstring& GetShortName() const { return shortName; }
    const std::wstring& GetGroup() const { return group; }
    const std::wstring& GetFilter() const { return filter; }
    int32_t GetOrder() const { return order; }
    const std::wstring& GetOutFile() const { return outFile; }
    const std::wstring& GetOutFolder() const;
    const std::wstring& GetOpenCommand() const;
    const std::wstring& GetVersion() const { return version; }
    bool HasSystemMarks() const { return systemMarks; }

    uint64_t GetParameterCount() const { return parameters.size(); }
    std::wstring GetParameterName(uint64_t index) const;
    std::wstring GetParameterValue(uint64_t index) const;
    std::wstring GetParameterDescription(uint64_t index) const;
    // The allowed values: the one column of "avail_query" (run on the
    // database), else the ";" items of "avail_list" trimmed, else none.
    std::list<std::wstring> GetParameterValues(uint64_t index,
                                               const std::shared_ptr<VIBDatabase>& database) const;
    // Sets "value" (then the element's last attribute) unless it is equal.
    void SetParameterValue(uint64_t index, const std::wstring& value);
    // A value changed since the last LoadTemplate.
    bool IsModified() const { return modified; }

    static wxXmlNode* FindNode(wxXmlNode* start, const wxString& elementName);
    static void CollectNodes(wxXmlNode* start, const wxString& elementName,
                             std::deque<wxXmlNode*>& nodes);

    wxXmlDocument& GetTemplateDocument() { return templateDocument; }
    wxXmlDocument& GetWorkDocument() { return workDocument; }

    // --- Substitution (report_substitution.cpp)
    void SubstituteParameter(wxXmlNode* node, const std::wstring& parameterName,
                             const std::wstring& value);
    // One column of the current query row: "%name%" gets the column's text
    // in valueLocale and, when the template holds "%#" anywhere,
    // "%#name%" its text in systemLocale (the user's formats). In a
    // statement both are recorded (the second under "#name") instead.
    void SubstituteField(wxXmlNode* node, const std::wstring& fieldName, const VIBField& field);
    // The placeholders of an element's "sql" value that met a value, by
    // name (the first value of a name kept); empty for any other element.
    const VSubstList& GetSqlValues(const wxXmlNode* element) const;
    // Gives a copy of an element the recorded values of the original and of
    // its descendants, matched in pre-order.
    void CopySqlValues(const wxXmlNode* from, const wxXmlNode* to);

    // --- Node processing (report_nodes.cpp)
    void ProcessNode(wxXmlNode* node);
    void ProcessParameter(wxXmlNode* element);
    void SetNumberLocale(const std::locale& locale);
    void SetDateTimeLocale(const std::locale& locale);
    void SetProgress(VProgressInterface* p) { progress = p; }
    bool GetEmbedPictures() const { return embedPictures; }
    bool GetPreviewEnabled() const { return previewEnabled; }
    const std::locale& GetValueLocale() const { return valueLocale; }
    const std::locale& GetSystemLocale() const { return systemLocale; }

    // --- Output settings and checksum (report_output.cpp)
    void ReadOutputSettings(wxXmlNode* root);
    void SetOutFileExtension(const std::wstring& extension);
    void RemoveComments(wxXmlNode* node);
    void RemoveEmptyElements(wxXmlNode* node);
    void AppendChecksum(wxXmlDocument& document);
    bool GetProtect() const { return protect; }
    bool GetRemoveEmpty() const { return removeEmpty; }
    const std::set<std::wstring>& GetRemoveEmptyNames() const { return removeEmptyNames; }
    const std::wstring& GetHttpAddress() const { return httpAddress; }
    const std::wstring& GetFtpAddress() const { return ftpAddress; }
    const std::wstring& GetFtpDirectory() const { return ftpDirectory; }

    // --- Queries and embedded objects (report_query.cpp)
    void ProcessQuery(wxXmlNode* element);
    // Replaces the placeholder of name in the element's subtree by the
    // BLOB: empty for an empty BLOB, its bare Base64 text when pictures are
    // embedded, else a reference to the file "blob<counter>.<extension>"
    // written into the sub-folder "blob" of the output folder.
    void EmbedBlob(wxXmlNode* element, const std::wstring& placeholderName, const VIBBlob& blob,
                   const std::wstring& extension);
    // "png", "jpeg", "svg" for their MIME types; empty for any other.
    static std::wstring GetFileExtension(const std::wstring& mimeType);
    // The reference of a written file: "file://" and the absolute path,
    // percent-encoded as a URL path.
    static std::wstring MakeFileReference(const std::wstring& path);

    // --- Charts (report_chart.cpp)
    void BuildChart(wxXmlNode* element);
    // Largest chart side in pixels.
    static constexpr uint64_t MAX_CHART_SIDE = 10000;

    // --- Building and writing (report_build.cpp)
    // The report as UTF-8 XML. The shared pointers are kept by the builder;
    // progress may be null.
    std::string BuildReport(const std::wstring& defaultFolder, const std::wstring& defaultCommand,
                            std::shared_ptr<VIBDatabase> db,
                            std::shared_ptr<VIBTransaction> tr, VProgressInterface* p);
    // Builds and writes the report: mode 1 honours the report file format
    // option (HTML through the report's own style sheet, the name's extension
    // becoming "html"); any other mode writes XML. The file is written under
    // a temporary name in the output folder and renamed when complete, so a
    // failed build leaves an earlier report of that name as it was.
    void WriteReport(const std::wstring& defaultFolder, const std::wstring& defaultCommand,
                     std::shared_ptr<VIBDatabase> db, std::shared_ptr<VIBTransaction> tr,
                     VProgressInterface* p, int mode);
    // A value for the next build; bound where it meets a statement. The
    // first value of a name stays.
    void AddSubstitution(const std::wstring& parameterName, const std::wstring& value);
    // SQL text made by the program itself for the next build: pasted into
    // statements as it stands. The first value of a name stays.
    void AddSqlFragment(const std::wstring& parameterName, const std::wstring& sql);
    void SetPreview(std::shared_ptr<VPreview> service) { preview = std::move(service); }
    // The clock of the system parameters (local calendar time); tests set
    // their own.
    using VReportClock = std::tm (*)();
    void SetClock(VReportClock clock) { reportClock = clock; }
    uint64_t GetObjectCounter() const { return objectCounter; }

    // --- XSLT (report_xslt.cpp)
    // The source transformed by the style sheet, as the library serialises
    // it. Raises "Не удалось сформировать html-документ." when an input does
    // not parse, the style sheet does not compile or the transformation
    // fails, "Не удалось сохранить html-документ." when nothing comes out.
    static std::string TransformXslt(const std::string& source, const std::string& stylesheet);

    // Largest template file read (bytes).
    static constexpr uint64_t MAX_TEMPLATE_SIZE = 16u << 20;

private:
    wxXmlNode* ParameterAt(uint64_t index, const char* file, int line) const;
    // pasteInSql: the value is the template's own text (a substitution
    // list's result) and goes into statements as text too.
    void SubstituteIn(wxXmlNode* node, const std::wstring& parameterName,
                      const std::wstring& value, bool pasteInSql);
    // Drops the recorded statement values of a subtree about to be deleted,
    // so that a node later made at the same address starts without them.
    void ForgetSqlValues(const wxXmlNode* subtree);
    // Runs the element's statement with its recorded values bound.
    void RunReportStatement(const wxXmlNode* element, const std::wstring& sql,
                            VIBDataHandlerParameter& result);

    std::locale valueLocale;
    std::locale systemLocale;
    bool systemMarks = false;
    wxXmlDocument templateDocument;
    wxXmlDocument workDocument;
    std::wstring templateFile;
    std::wstring name;
    std::wstring shortName;
    int32_t order = 0;
    std::wstring group;
    std::wstring filter;
    std::wstring outFile = L"report.xml";
    std::wstring outFolder;
    std::wstring defaultOutFolder;
    std::wstring openCommand;
    std::wstring defaultOpenCommand;
    std::wstring httpAddress, ftpAddress, ftpDirectory;
    bool protect;
    bool removeEmpty = false;
    std::set<std::wstring> removeEmptyNames;
    std::wstring version = L"1";
    std::deque<wxXmlNode*> parameters;
    std::map<std::wstring, std::wstring> pendingSubstitutions;
    // Names of pendingSubstitutions that are SQL fragments.
    std::set<std::wstring> pendingFragments;
    bool embedPictures = true;
    bool previewEnabled = true;
    uint64_t objectCounter = 0;
    VProgressInterface* progress = nullptr;
    std::shared_ptr<VPreview> preview;
    std::shared_ptr<VIBDatabase> database;
    std::shared_ptr<VIBTransaction> transaction;
    bool modified = false;
    VReportClock reportClock = nullptr;
    // Values met in the "sql" attributes, by element.
    std::map<const wxXmlNode*, VSubstList> sqlValues;
};

// Appends the processing instruction "db_id" with the database's identifier
// (empty when there is no connected database) to the document's prolog.
void AppendDatabaseId(wxXmlDocument& document, const std::shared_ptr<VIBDatabase>& database);
// Feeds the UTF-8 bytes of the attribute values and texts of the node and
// its descendants, in pre-order, into the digest.
void HashReportNode(const wxXmlNode* node, SHA1& digest);
// The libraries' generic error function: the message to the log at level 1.
void XsltErrorHandler(void* context, const char* format, ...);
