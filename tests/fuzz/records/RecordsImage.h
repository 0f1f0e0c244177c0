#pragma once

// The input of fuzz_records, and the file it stands for: a 64-bit little-endian shared
// library of one loaded segment that holds all of it and one note segment.
//
//   input  u8 flags: bit 0 set, the note segment is aligned to 8, else to 4
//          u16 n (little-endian): the note segment's size, at most what follows
//          the note segment's bytes, then bytes that its notes may point into
//
// The file is the ELF header, the three program headers, the dynamic section (its end
// entry alone), then the input after its first three bytes; addresses equal file offsets. It has no section
// headers, so what the notes do not give, nothing gives.

#include <elf.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace TavikFuzz {

inline constexpr std::size_t RecordsInputHead = 3;
// Where the dynamic section and the note segment lie in the file (their addresses too).
inline constexpr std::size_t RecordsImageDynamicAt = sizeof(Elf64_Ehdr) + 3 * sizeof(Elf64_Phdr);
inline constexpr std::size_t RecordsImageNotesAt = RecordsImageDynamicAt + sizeof(Elf64_Dyn);

inline std::string RecordsImage(std::string_view input) {
    if (input.size() < RecordsInputHead)
        return {};
    const bool align8 = (static_cast<unsigned char>(input[0]) & 1) != 0;
    const std::size_t notesSize =
        std::min<std::size_t>(static_cast<unsigned char>(input[1]) |
                                  static_cast<std::size_t>(static_cast<unsigned char>(input[2])) << 8,
                              input.size() - RecordsInputHead);
    const std::string_view body = input.substr(RecordsInputHead);

    constexpr std::size_t dynamicAt = RecordsImageDynamicAt;
    constexpr std::size_t headers = RecordsImageNotesAt;
    std::string image(headers, '\0');
    image.append(body);

    Elf64_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_DYN;
    header.e_machine = EM_X86_64;
    header.e_version = EV_CURRENT;
    header.e_phoff = sizeof(Elf64_Ehdr);
    header.e_ehsize = sizeof(Elf64_Ehdr);
    header.e_phentsize = sizeof(Elf64_Phdr);
    header.e_phnum = 3;
    std::memcpy(image.data(), &header, sizeof header);

    Elf64_Phdr segments[3]{};
    segments[0].p_type = PT_LOAD;
    segments[0].p_flags = PF_R;
    segments[0].p_filesz = segments[0].p_memsz = image.size();
    segments[0].p_align = 0x1000;
    segments[1].p_type = PT_NOTE;
    segments[1].p_flags = PF_R;
    segments[1].p_offset = segments[1].p_vaddr = headers;
    segments[1].p_filesz = segments[1].p_memsz = notesSize;
    segments[1].p_align = align8 ? 8 : 4;
    segments[2].p_type = PT_DYNAMIC;
    segments[2].p_flags = PF_R;
    segments[2].p_offset = segments[2].p_vaddr = dynamicAt;
    segments[2].p_filesz = segments[2].p_memsz = sizeof(Elf64_Dyn);
    segments[2].p_align = 8;
    std::memcpy(image.data() + sizeof header, segments, sizeof segments);
    return image;
}

inline void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>(v >> (8 * i));
}

inline void PadTo(std::string& out, std::size_t align) {
    while (out.size() % align != 0)
        out += '\0';
}

// A header, a description and a unit list, as tavik_add_package writes them.
inline std::string SoundRecords() {
    const std::string names("DESCRIPTION\0UNITS\0", 18);
    const std::string description = "Seed of the records fuzzer";
    const std::string units("SeedFirst\0SeedSecond\0", 21);
    std::string out = "TAVIKPKG";
    for (const std::uint32_t v : {1u, 32u, 2u, 2u, 16u, 0u})
        PutU32(out, v);
    const std::uint32_t namesAt = 32 + 2 * 16;
    const auto dataAt = static_cast<std::uint32_t>(namesAt + names.size());
    for (const std::uint32_t v : {1u, namesAt, dataAt, static_cast<std::uint32_t>(description.size())})
        PutU32(out, v);
    for (const std::uint32_t v : {2u, namesAt + 12, static_cast<std::uint32_t>(dataAt + description.size()),
                                  static_cast<std::uint32_t>(units.size())})
        PutU32(out, v);
    return out + names + description + units;
}

// An input of sound records behind a records note in a note segment aligned to `align`;
// with `gnu`, a GNU property note comes first, as control-flow protection lays it out. The
// records hold the description "Seed of the records fuzzer" and the units SeedFirst and
// SeedSecond.
inline std::string RecordsInput(std::size_t align, bool gnu) {
    std::string notes;
    if (gnu) {
        PutU32(notes, 4);
        PutU32(notes, 16);
        PutU32(notes, 5); // NT_GNU_PROPERTY_TYPE_0
        notes.append("GNU\0", 4);
        PadTo(notes, align);
        // x86 features: IBT and SHSTK, the data padded to 8 bytes as in a 64-bit file
        for (const std::uint32_t v : {0xc0000002u, 4u, 3u, 0u})
            PutU32(notes, v);
        PadTo(notes, align);
    }
    PutU32(notes, 6);
    PutU32(notes, 8);
    PutU32(notes, 1);
    notes.append("Tavik\0", 6);
    PadTo(notes, align);
    const std::size_t descAt = notes.size();
    PutU32(notes, 0); // the distance, below
    const std::string records = SoundRecords();
    PutU32(notes, static_cast<std::uint32_t>(records.size()));
    PadTo(notes, align);
    // The records follow the notes, at an 8-byte boundary of the file.
    std::string tail;
    while ((RecordsImageNotesAt + notes.size() + tail.size()) % 8 != 0)
        tail += '\0';
    const std::uint32_t distance = static_cast<std::uint32_t>(notes.size() + tail.size() - descAt);
    for (int i = 0; i < 4; ++i)
        notes[descAt + i] = static_cast<char>(distance >> (8 * i));
    std::string input;
    input += static_cast<char>(align == 8 ? 1 : 0);
    input += static_cast<char>(notes.size() & 0xff);
    input += static_cast<char>(notes.size() >> 8);
    return input + notes + tail + records;
}

} // namespace TavikFuzz
