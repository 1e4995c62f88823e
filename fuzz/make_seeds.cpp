// fuzz-make-seeds GENERATED OUT: writes the seeds of the fuzz targets that
// the program's own writers make (fuzz/make-seeds runs it; not part of the
// build): a ride's measurement file, key trees in every form, the a-priori
// information and an overstep list as blocks (fuzz_kit.h block head), the
// graph description and the hostile files of o5flib/tests/hostile_files.h.
// GENERATED holds what the tests' generator scripts wrote (overstep
// records).
#include "baselib/file_name.h"
#include "calclib/aprinfo/aprinfo.h"
#include "calclib/dataset/data_type_registry.h"
#include "calclib/dataset/template_parameter.h"
#include "calclib/options/detect_options.h"
#include "calclib/options/multi_data.h"
#include "calclib/oversteps/overstep_analysis.h"
#include "calclib/oversteps/overstep_lists.h"
#include "fuzz/fuzz_kit.h"
#include "grlib/graph_description.h"
#include "o5flib/header_addon.h"
#include "o5flib/main_file.h"
#include "o5flib/tests/hostile_files.h"
#include "rt/tests/net/coord_sample_way.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
fs::path seedRoot;

void WriteSeed(const std::string& target, const std::string& name, const std::string& bytes)
{
    fs::create_directories(seedRoot / target);
    std::ofstream(seedRoot / target / name, std::ios::binary) << bytes;
}

std::string ReadSeedSource(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The block head of fuzz_kit.h for the block's fields, then its data.
std::string BlockSeed(const VDataBlock& block)
{
    std::string head(lavesta_fuzz::BLOCK_HEAD_SIZE, '\0');
    head[0] = static_cast<char>((block.HasAuxValue() ? 1 : 0) | (block.IsPacked() ? 2 : 0));
    head[1] = static_cast<char>(block.GetValueType());
    const uint16_t recordSize = static_cast<uint16_t>(block.GetRecordSize());
    const uint32_t recordCount = static_cast<uint32_t>(block.GetRecordCount());
    const uint32_t aux = static_cast<uint32_t>(block.GetAuxValue());
    std::memcpy(head.data() + 2, &recordSize, 2);
    std::memcpy(head.data() + 4, &recordCount, 4);
    std::memcpy(head.data() + 8, &aux, 4);
    return head + std::string(reinterpret_cast<const char*>(block.GetData()), block.GetDataLength());
}

template <class T> void SaveSeedType(VBaseDataFile& f, int32_t code, const std::vector<T>& v)
{
    VTemplateParameter<T> p;
    p.GetValues() = v;
    if (!p.Save(f, GetDataTypeBlockType(code)))
        std::abort();
}

// A ride of 20 frames as the data-set tests build it, with its stored
// a-priori information, file information, options and a repair tree.
void WriteRideSeed(const fs::path& scratch)
{
    const uint64_t frames = 20;
    {
        VBaseDataFile f;
        f.Open(scratch.wstring(), 3);
        std::vector<double> coords(frames);
        std::vector<float> ramp(frames);
        for (uint64_t i = 0; i < frames; ++i)
        {
            coords[i] = 11000.0 + static_cast<double>(i);
            ramp[i] = 1.0f + static_cast<float>(i);
        }
        SaveSeedType<double>(f, 4, coords);
        SaveSeedType<float>(f, 7, std::vector<float>(frames, 60.0f));
        SaveSeedType<float>(f, 29, ramp);
        SaveSeedType<float>(f, 40, ramp);
        {
            VDataBlock faults;
            const std::vector<uint32_t> words(frames, 0);
            faults.Allocate(GetDataTypeBlockType(13), VALUE_UINT32, frames * 4, frames, 4, 0,
                            false, false);
            std::memcpy(faults.GetWritableData(), words.data(), frames * 4);
            faults.Save(f);
        }
        VMultiData keys;
        coordtest::MakeAprinfo().WriteKeys(keys);
        keys.SaveToFile(f, 10);
        VHeaderAddon info;
        info.SetVps(L"ЦНИИ-4");
        info.SetChief(L"Иванов");
        info.Save(f, 239);
        VDetectOptions stored;
        stored.SetValue(L"VPS", L"ДС-7");
        const std::string text = stored.GetText().substr(0, 400);
        VDataBlock options;
        options.Allocate(221, VALUE_CHAR, text.size(), text.size(), 1, 0, false, true);
        uint64_t offset = 0;
        options.WriteBytes(text.data(), text.size(), offset);
        options.Save(f);
        f.GetHeaderRecord()[MAIN_FILE_SECOND_ID_TEXT - O5F_HEADER_RECORD_OFFSET] = 'x';
    }
    const std::string bytes = ReadSeedSource(scratch);
    WriteSeed("data_set", "ride.o5f", bytes);
    WriteSeed("o5f_container", "ride.o5f", bytes);
    // A new file: the header and no block.
    {
        VBaseDataFile f;
        f.Open(scratch.wstring(), 3);
    }
    WriteSeed("o5f_container", "empty.o5f", ReadSeedSource(scratch));
}

// Files made from the format that claim gigabytes in a few kilobytes, for
// the readers of whole files, and their a-priori block of kms millions of
// metres long for the block reader.
void WriteHostileSeeds()
{
    for (const hostile::NamedFile& f : hostile::All())
    {
        WriteSeed("data_set", "hostile_" + f.name, f.bytes);
        WriteSeed("o5f_container", "hostile_" + f.name, f.bytes);
    }
    std::string head(lavesta_fuzz::BLOCK_HEAD_SIZE, '\0');
    head[1] = static_cast<char>(VALUE_OTHER);
    WriteSeed("aprinfo_block", "hostile_v1_long_kms.bin",
              head + hostile::AprinfoV1Kms(10, 9999999));
}

// The later hostile forms, each at a seed's size: a-priori blocks whose kms
// share a number or whose km has more pickets than a km can have, claims
// backed by packed coordinates, an overstep list at its bound, and a block
// behind a long run of zeros.
void WriteBoundSeeds()
{
    for (const hostile::NamedFile& f : hostile::BoundSeeds())
    {
        WriteSeed("data_set", "hostile_" + f.name, f.bytes);
        WriteSeed("o5f_container", "hostile_" + f.name, f.bytes);
    }
    std::string head(lavesta_fuzz::BLOCK_HEAD_SIZE, '\0');
    head[1] = static_cast<char>(VALUE_OTHER);
    WriteSeed("aprinfo_block", "hostile_v2_kms_numbered_alike.bin",
              head + hostile::AprinfoV2(std::vector<int32_t>(20, 1), 200, 1));
    WriteSeed("aprinfo_block", "hostile_v2_km_with_too_many_pickets.bin",
              head + hostile::AprinfoV2({1, 2, 3}, 200, 2));
}

void WriteKeyTreeSeeds(const fs::path& scratch)
{
    VMultiData tree;
    tree.SetString(L"note", L"ремонт");
    tree.SetInt(L"count", 3);
    tree.SetInt(MULTIDATA_REC_COUNT, 2);
    tree.SetString(MakeRecordKey(L"", 0, L"km"), L"12");
    tree.SetString(MakeRecordKey(L"", 1, L"km"), L"13");
    tree.Export(VFileName(scratch.wstring()));
    WriteSeed("multi_data", "export.multidata", ReadSeedSource(scratch));
    VDataBlock block;
    tree.Save(block, 266, 0);
    WriteSeed("multi_data", "block.bin", BlockSeed(block));
    WriteSeed("multi_data", "settings.ini", "[Main]\r\nDatabase=localhost:/db/track.fdb\r\n"
                                            "Mode=1\r\n[Ports]\r\nControl=2424\r\n");
    WriteSeed("multi_data", "message.json",
              "{\"common\": {\"regStatus\": \"1\", \"route\": [{\"upnom\": \"12010\", "
              "\"putnom\": \"1\", \"start_km\": 12}]}, \"strikon\": {\"a\": [1, 2.5, true, "
              "null]}}");
    WriteSeed("multi_data", "message.xml",
              "<?xml version=\"1.0\"?><registrationStart a=\"1\"><direction>12010</direction>"
              "<s><x>1</x><x>2</x></s><![CDATA[t]]><!-- c --></registrationStart>");
}

void WriteAprinfoSeeds(const fs::path& scratch)
{
    const VAprinfo aprinfo = coordtest::MakeAprinfo();
    VMultiData keys;
    aprinfo.WriteKeys(keys);
    VDataBlock block;
    keys.Save(block, 10, 0);
    WriteSeed("aprinfo_block", "keyed.bin", BlockSeed(block));
    // The a-priori file of a ride folder behind a head of a refused block.
    aprinfo.SaveFile(VFileName(scratch.wstring()));
    WriteSeed("aprinfo_block", "ride_folder_file.bin",
              std::string(lavesta_fuzz::BLOCK_HEAD_SIZE, '\0') + ReadSeedSource(scratch));
}

void WriteOverstepSeeds(const fs::path& generated)
{
    const std::string golden = ReadSeedSource(generated / "golden.bin");
    if (golden.size() != OVERSTEP_BINARY_RECORD_SIZE)
        std::abort();
    VOverstepBinaryRecord bytes;
    std::memcpy(bytes.data(), golden.data(), bytes.size());
    auto record = std::make_shared<VOverstepAnalysis>();
    record->FromBinaryRecord(bytes);
    VOverstepList list;
    list.Add(record);
    VMultiData tree;
    list.SaveToTree(tree);
    VDataBlock block;
    tree.Save(block, 210, 0);
    WriteSeed("overstep_list", "tree.bin", BlockSeed(block));
    VDataBlock binary;
    binary.Borrow(210, VALUE_OTHER, golden.data(), golden.size(), 1, golden.size(), 0, false,
                  false);
    WriteSeed("overstep_list", "record.bin", BlockSeed(binary));
}

void WriteGraphSeeds(const fs::path& scratch)
{
    VGraphDescription description;
    description.SetName(L"Геометрия");
    VAreaDescription area;
    area.axes.graphs.push_back(VStaticGraphDescription(L"Уровень"));
    VToolDescription tool;
    tool.name = L"Метки";
    area.axes.tools.push_back(tool);
    description.AddArea(area);
    WriteGraphDescription(description, scratch.wstring());
    WriteSeed("graph_description", "written.xml", ReadSeedSource(scratch));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: fuzz-make-seeds GENERATED OUT\n";
        return 2;
    }
    const fs::path generated = argv[1];
    seedRoot = argv[2];
    const fs::path scratch = fs::temp_directory_path() / "fuzz_make_seeds.tmp";
    WriteRideSeed(scratch);
    WriteHostileSeeds();
    WriteBoundSeeds();
    WriteKeyTreeSeeds(scratch);
    WriteAprinfoSeeds(scratch);
    WriteOverstepSeeds(generated);
    WriteGraphSeeds(scratch);
    fs::remove(scratch);
    return 0;
}
