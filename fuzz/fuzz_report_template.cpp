// libFuzzer target: arbitrary bytes as a report template file, loaded, then
// a placeholder pass and the node walk over its document. Bad templates
// must fail with an exception, never crash, hang or overflow the stack.
#include "reports/xml_report_builder.h"

#include <wx/init.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

namespace
{
std::string fuzzTemplatePath;

void RemoveFuzzTemplate()
{
    std::remove(fuzzTemplatePath.c_str());
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!wxInitialize())
        std::abort();
    // The library's modules are freed by the matching uninitialise, before
    // the library's own statics go at exit (else the leak check at exit
    // finds them unreachable).
    std::atexit([] { wxUninitialize(); });
    std::string pattern = (std::filesystem::temp_directory_path() / "fuzz_report_XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        std::abort();
    close(fd);
    fuzzTemplatePath = pattern;
    std::atexit(RemoveFuzzTemplate);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::FILE* f = std::fopen(fuzzTemplatePath.c_str(), "wb");
        if (!f)
            std::abort();
        if (size && std::fwrite(data, 1, size, f) != size)
            std::abort();
        std::fclose(f);
    }
    VXMLReportBuilder builder(false);
    try
    {
        builder.LoadTemplate(std::filesystem::path(fuzzTemplatePath).wstring());
    }
    catch (const std::exception&)
    {
        return 0;
    }
    wxXmlNode* root = builder.GetTemplateDocument().GetRoot();
    if (!root)
        return 0;
    try
    {
        builder.SubstituteParameter(root, L"a", L"%A%x");
        for (uint64_t i = 0; i < builder.GetParameterCount(); ++i)
            builder.SetParameterValue(i, L"1");
        builder.ProcessNode(root);
    }
    catch (const std::exception&)
    {
    }
    return 0;
}
