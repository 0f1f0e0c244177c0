// Writes the seeds of fuzz_records into the folder its argument names: sound records behind
// notes of both alignments (RecordsInput).

#include "fuzz/records/RecordsImage.h"

#include <cstdint>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tavik_records_seed FOLDER\n");
        return 2;
    }
    const struct {
        const char* Name;
        std::string Bytes;
    } seeds[] = {{"align4", TavikFuzz::RecordsInput(4, false)},
                 {"align8", TavikFuzz::RecordsInput(8, false)},
                 {"align8-gnu", TavikFuzz::RecordsInput(8, true)}};
    for (const auto& seed : seeds) {
        const std::string path = std::string(argv[1]) + "/" + seed.Name;
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr ||
            std::fwrite(seed.Bytes.data(), 1, seed.Bytes.size(), file) != seed.Bytes.size() ||
            std::fclose(file) != 0) {
            std::perror(path.c_str());
            return 1;
        }
    }
    return 0;
}
