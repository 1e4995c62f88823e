// The report builder's substitution pass and checksum over a document of
// 10,000 elements with 10 attributes and a text each, in one run against
// plain work on the same texts: the same case-insensitive replacement over
// the texts held in a vector, and SHA-1 over the same value bytes. Targets:
// the pass at most 4 times the vector's, the checksum at most 2 times the
// plain digest's.
#include "bench/rate_reporter.h"

#include "baselib/sha1.h"
#include "reports/xml_report_builder.h"

#include <benchmark/benchmark.h>

#include <wx/init.h>

#include <cstdio>
#include <locale>
#include <optional>
#include <string>
#include <vector>

namespace
{
constexpr int ELEMENTS = 10000;
constexpr int ATTRIBUTES = 10;

std::wstring ValueOf(int element, int attribute)
{
    // Every seventh value holds the placeholder, in varying case.
    std::wstring v = L"значение " + std::to_wstring(element) + L"/" + std::to_wstring(attribute);
    if ((element + attribute) % 7 == 0)
        v += (attribute % 2) ? L" %Name%" : L" %NAME%";
    return v;
}

const wxXmlDocument& Document()
{
    static const wxXmlDocument doc = []
    {
        wxXmlDocument d;
        wxXmlNode* root = new wxXmlNode(wxXML_ELEMENT_NODE, "report");
        d.SetRoot(root);
        wxXmlNode* last = nullptr;
        for (int e = 0; e < ELEMENTS; ++e)
        {
            wxXmlNode* n = new wxXmlNode(wxXML_ELEMENT_NODE, "row");
            for (int a = 0; a < ATTRIBUTES; ++a)
                n->AddAttribute(wxString::Format("a%d", a), ValueOf(e, a));
            n->AddChild(new wxXmlNode(wxXML_TEXT_NODE, "", ValueOf(e, ATTRIBUTES)));
            if (last)
                root->InsertChildAfter(n, last);
            else
                root->AddChild(n);
            last = n;
        }
        return d;
    }();
    return doc;
}

const std::vector<std::wstring>& Texts()
{
    static const std::vector<std::wstring> texts = []
    {
        std::vector<std::wstring> t;
        for (int e = 0; e < ELEMENTS; ++e)
            for (int a = 0; a <= ATTRIBUTES; ++a)
                t.push_back(ValueOf(e, a));
        return t;
    }();
    return texts;
}

void BM_SubstitutePass(benchmark::State& state)
{
    VXMLReportBuilder builder(false);
    std::optional<wxXmlDocument> doc;
    for (auto _ : state)
    {
        // Copying and freeing the document is not the work measured.
        state.PauseTiming();
        doc.reset();
        doc.emplace(Document());
        state.ResumeTiming();
        builder.SubstituteParameter(doc->GetRoot(), L"NAME", L"подставлено");
        benchmark::DoNotOptimize(doc->GetRoot());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ELEMENTS);
}

// The same replacement over the texts in a vector: upper-case copy, search,
// replacement of every occurrence.
void BM_VectorReplace(benchmark::State& state)
{
    const auto& ctype = std::use_facet<std::ctype<wchar_t>>(std::locale());
    const std::wstring placeholder = L"%NAME%";
    const std::wstring value = L"подставлено";
    std::vector<std::wstring> texts;
    for (auto _ : state)
    {
        state.PauseTiming();
        texts = Texts();
        state.ResumeTiming();
        for (std::wstring& text : texts)
        {
            std::wstring upper = text;
            ctype.toupper(upper.data(), upper.data() + upper.size());
            size_t at = upper.find(placeholder);
            if (at == std::wstring::npos)
                continue;
            std::wstring out;
            size_t from = 0;
            while (at != std::wstring::npos)
            {
                out.append(text, from, at - from);
                out.append(value);
                from = at + placeholder.size();
                at = upper.find(placeholder, from);
            }
            out.append(text, from, std::wstring::npos);
            text.swap(out);
        }
        benchmark::DoNotOptimize(texts.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ELEMENTS);
}

void BM_Checksum(benchmark::State& state)
{
    VXMLReportBuilder builder(true);
    std::optional<wxXmlDocument> doc;
    for (auto _ : state)
    {
        // Copying and freeing the document is not the work measured.
        state.PauseTiming();
        doc.reset();
        doc.emplace(Document());
        state.ResumeTiming();
        builder.AppendChecksum(*doc);
        benchmark::DoNotOptimize(doc->GetRoot());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ELEMENTS);
}

void BM_Sha1Values(benchmark::State& state)
{
    static const std::string bytes = []
    {
        std::string b = "0123456789abcdef";
        for (const std::wstring& t : Texts())
            b += wxString(t).utf8_str().data();
        return b;
    }();
    for (auto _ : state)
    {
        SHA1 digest;
        for (char c : bytes)
            digest.Update(static_cast<uint8_t>(c));
        benchmark::DoNotOptimize(digest.Final());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * ELEMENTS);
}
} // namespace

BENCHMARK(BM_VectorReplace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SubstitutePass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha1Values)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Checksum)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    wxInitializer wx;
    benchmark::Initialize(&argc, argv);
    VRateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double vec = reporter.rates["BM_VectorReplace"];
    const double pass = reporter.rates["BM_SubstitutePass"];
    const double sha = reporter.rates["BM_Sha1Values"];
    const double cs = reporter.rates["BM_Checksum"];
    if (vec > 0 && pass > 0 && sha > 0 && cs > 0)
    {
        const bool met = vec <= 4 * pass && sha <= 2 * cs;
        std::printf("substitution pass %.2f x the vector's (target <= 4); checksum %.2f x "
                    "plain SHA-1 (target <= 2); targets %s\n",
                    vec / pass, sha / cs, met ? "met" : "NOT met");
        return met ? 0 : 1;
    }
    return 1;
}
