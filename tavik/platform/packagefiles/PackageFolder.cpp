#include <tavik/platform/packagefiles/PackageFolder.h>
#include <tavik/platform/packagefiles/PackageFolder_i.h>

#include <tavik/platform/base/FileNames.h>
#include <tavik/platform/base/FileUtils.h>
#include <tavik/platform/base/SysUtils.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

namespace Tavik {

namespace {

// The cache file: the signature, then the entries, then a 64-bit checksum
// (FolderCacheChecksum) of all that comes before it; a file of an earlier signature, with
// another checksum, reads as none. Numbers are little-endian; a text is its length (u32) and
// its bytes.
//
//   entry  text path; u64 device, inode, size; i64 mtime seconds, nanoseconds; u8 kind;
//          text reason; and for a package (kind other than dkNotPackage): u32 interface
//          version; text description; text metadata (as the METADATA record holds it);
//          u32 n, n texts units; u32 n, n times (text name, u32 kind, u64 size) resources;
//          u32 n, n texts required libraries; the same for RPATH and RUNPATH; u32 n, n
//          declared clients (text name; u32 n, n texts services; u32 n, n app objects: text
//          class, u32 index, u32 n, n times (text name, text value) properties).
constexpr std::string_view CacheSignature = "TAVIKPKGCACHE4\n";
constexpr std::uint64_t MaxCacheSize = 256u << 20;

class TWriter {
public:
    void U8(std::uint8_t v) { FText.push_back(static_cast<char>(v)); }
    void U32(std::uint32_t v) { Raw(&v, 4); }
    void U64(std::uint64_t v) { Raw(&v, 8); }
    void Text(std::string_view text) {
        U32(static_cast<std::uint32_t>(text.size()));
        FText.append(text);
    }
    void Texts(const std::vector<std::string>& texts) {
        U32(static_cast<std::uint32_t>(texts.size()));
        for (const std::string& text : texts)
            Text(text);
    }
    std::string& Bytes() { return FText; }

private:
    void Raw(const void* p, std::size_t n) { FText.append(static_cast<const char*>(p), n); }
    std::string FText;
};

// Reads what TWriter wrote; every read is checked against the end, and any failure makes
// the whole cache worthless (Ok false).
class TReader {
public:
    explicit TReader(std::string_view bytes) : FBytes(bytes) {}
    bool Ok() const { return FOk; }
    bool AtEnd() const { return FAt == FBytes.size(); }
    std::uint8_t U8() {
        std::uint8_t v = 0;
        Raw(&v, 1);
        return v;
    }
    std::uint32_t U32() {
        std::uint32_t v = 0;
        Raw(&v, 4);
        return v;
    }
    std::uint64_t U64() {
        std::uint64_t v = 0;
        Raw(&v, 8);
        return v;
    }
    // A count of items of at least `minSize` bytes each, checked against what is left.
    std::uint32_t Count(std::size_t minSize) {
        const std::uint32_t n = U32();
        if (FOk && n > (FBytes.size() - FAt) / minSize)
            Fail();
        return FOk ? n : 0;
    }
    std::string_view TextView() {
        const std::uint32_t n = U32();
        if (!FOk || n > FBytes.size() - FAt)
            return Fail(), std::string_view();
        const std::string_view text = FBytes.substr(FAt, n);
        FAt += n;
        return text;
    }
    void SkipTexts() {
        for (std::uint32_t n = Count(4); n > 0; --n)
            TextView();
    }
    void Skip(std::size_t n) {
        if (!FOk || n > FBytes.size() - FAt)
            Fail();
        else
            FAt += n;
    }
    std::size_t Position() const { return FAt; }
    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        const std::uint32_t n = Count(4);
        texts.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i)
            texts.emplace_back(TextView());
        return texts;
    }
    void Fail() { FOk = false; }

private:
    void Raw(void* p, std::size_t n) {
        if (!FOk || n > FBytes.size() - FAt) {
            FOk = false;
            return;
        }
        std::memcpy(p, FBytes.data() + FAt, n);
        FAt += n;
    }
    std::string_view FBytes;
    std::size_t FAt = 0;
    bool FOk = true;
};

std::string MetadataText(const TPackageMetadata& m) {
    std::string text;
    if (m.HasVersion)
        text += "Version=" + m.Version.ToString() + "\n";
    if (!m.Vendor.empty())
        text += "Vendor=" + m.Vendor + "\n";
    if (!m.Copyright.empty())
        text += "Copyright=" + m.Copyright + "\n";
    if (!m.License.empty())
        text += "License=" + m.License + "\n";
    for (const TPackageRequirement& r : m.Requires)
        text += "Requires=" + r.Text + "\n";
    if (m.Activation == paOnDemand)
        text += "Activation=on-demand\n";
    return text;
}

void WriteEntry(TWriter& w, const TDiscoveredPackage& p) {
    const TPackageFileId& id = p.Info.FileId;
    w.Text(p.FileName);
    w.U64(id.Device);
    w.U64(id.Inode);
    w.U64(id.Size);
    w.U64(static_cast<std::uint64_t>(id.ModifiedSec));
    w.U64(static_cast<std::uint64_t>(id.ModifiedNsec));
    w.U8(p.Kind);
    w.Text(p.Reason);
    if (p.Kind == dkNotPackage)
        return;
    const TPackageInfo& info = p.Info;
    w.U32(info.InterfaceVersion);
    w.Text(info.Description);
    w.Text(MetadataText(info.Metadata));
    w.Texts(info.Units);
    w.U32(static_cast<std::uint32_t>(info.Resources.size()));
    for (const TPackageResource& r : info.Resources) {
        w.Text(r.Name);
        w.U32(static_cast<std::uint32_t>(r.Kind));
        w.U64(r.Size);
    }
    w.Texts(info.RequiredLibraries);
    w.Texts(info.RPath);
    w.Texts(info.RunPath);
    w.U32(static_cast<std::uint32_t>(info.Declarations.Clients.size()));
    for (const TDeclaredClient& client : info.Declarations.Clients) {
        w.Text(client.Name);
        w.Texts(client.Services);
        w.U32(static_cast<std::uint32_t>(client.AppObjects.size()));
        for (const TDeclaredAppObject& object : client.AppObjects) {
            w.Text(object.ClassName);
            w.U32(static_cast<std::uint32_t>(object.Index));
            w.U32(static_cast<std::uint32_t>(object.Properties.size()));
            for (const auto& [name, value] : object.Properties) {
                w.Text(name);
                w.Text(value);
            }
        }
    }
}

// The head of an entry: its file's identity and its kind.
std::uint8_t ReadEntryHead(TReader& r, TPackageFileId& id) {
    id.Device = r.U64();
    id.Inode = r.U64();
    id.Size = r.U64();
    id.ModifiedSec = static_cast<std::int64_t>(r.U64());
    id.ModifiedNsec = static_cast<std::int64_t>(r.U64());
    const std::uint8_t kind = r.U8();
    if (kind > dkNotPackage)
        r.Fail();
    return kind;
}

bool ReadEntry(TReader& r, TDiscoveredPackage& p) {
    p.FileName = r.TextView();
    p.Kind = static_cast<TDiscoveredKind>(ReadEntryHead(r, p.Info.FileId));
    p.Reason = r.TextView();
    p.Info.FileName = p.FileName;
    if (!r.Ok() || p.Kind == dkNotPackage)
        return r.Ok();
    TPackageInfo& info = p.Info;
    info.InterfaceVersion = r.U32();
    info.Description = r.TextView();
    if (const std::string_view metadata = r.TextView();
        r.Ok() && !ParsePackageMetadata(metadata, info.Metadata).empty())
        r.Fail();
    info.Units = r.Texts();
    info.Resources.resize(r.Count(16));
    for (TPackageResource& resource : info.Resources) {
        resource.Name = r.TextView();
        resource.Kind = static_cast<TResourceKind>(r.U32());
        resource.Size = r.U64();
    }
    info.RequiredLibraries = r.Texts();
    info.RPath = r.Texts();
    info.RunPath = r.Texts();
    info.Declarations.Clients.resize(r.Count(12));
    for (TDeclaredClient& client : info.Declarations.Clients) {
        client.Name = r.TextView();
        client.Services = r.Texts();
        client.AppObjects.resize(r.Count(12));
        for (TDeclaredAppObject& object : client.AppObjects) {
            object.ClassName = r.TextView();
            object.Index = static_cast<int>(r.U32());
            object.Properties.resize(r.Count(8));
            for (auto& [name, value] : object.Properties) {
                name = r.TextView();
                value = r.TextView();
            }
        }
    }
    return r.Ok();
}

// Passes over one entry as ReadEntry reads it, checking every length but keeping nothing;
// returns its path and file identity.
bool SkipEntry(TReader& r, std::string_view& path, TPackageFileId& id) {
    path = r.TextView();
    const std::uint8_t kind = ReadEntryHead(r, id);
    r.TextView();
    if (!r.Ok() || kind == dkNotPackage)
        return r.Ok();
    r.U32();
    r.TextView();
    r.TextView();
    r.SkipTexts();
    for (std::uint32_t n = r.Count(16); n > 0; --n) {
        r.TextView();
        r.U32();
        r.U64();
    }
    r.SkipTexts();
    r.SkipTexts();
    r.SkipTexts();
    for (std::uint32_t clients = r.Count(12); clients > 0; --clients) {
        r.TextView();
        r.SkipTexts();
        for (std::uint32_t objects = r.Count(12); objects > 0; --objects) {
            r.TextView();
            r.U32();
            for (std::uint32_t n = r.Count(8); n > 0; --n) {
                r.TextView();
                r.TextView();
            }
        }
    }
    return r.Ok();
}

// The cache file as read: its bytes and, sorted by path, where each entry lies in them.
// Entries are parsed only when a listing takes them, and copied as they are when the cache
// is written again. A listing walks its sorted files and the sorted entries side by side.
struct TCache {
    struct TSpan {
        std::string_view Path;
        std::size_t Offset = 0;
        std::size_t Size = 0;
        TPackageFileId Id;
        bool Taken = false; // its records went into the listing
    };
    std::string Storage;
    std::string_view Bytes;
    std::vector<TSpan> Entries;
};

// Reads the whole cache file into `cache`; false when it is missing or cannot be read.
bool ReadCacheBytes(const std::string& cacheFile, TCache& cache) {
    try {
        if (!ReadWholeFile(cacheFile, cache.Storage, MaxCacheSize))
            return false;
    } catch (const EInOutError&) {
        return false;
    }
    cache.Bytes = cache.Storage;
    return true;
}

// The cache file's entries; none when it is missing, damaged or of another format.
void ReadCache(const std::string& cacheFile, TCache& cache) {
    if (!ReadCacheBytes(cacheFile, cache))
        return;
    const std::string_view bytes = cache.Bytes;
    if (bytes.size() < CacheSignature.size() + 8 || bytes.substr(0, CacheSignature.size()) != CacheSignature)
        return;
    const std::string_view body = bytes.substr(0, bytes.size() - 8);
    std::uint64_t stored = 0;
    std::memcpy(&stored, bytes.data() + body.size(), 8);
    if (stored != Detail::FolderCacheChecksum(body))
        return;
    TReader r(body);
    r.Skip(CacheSignature.size());
    const std::uint32_t count = r.Count(48);
    std::vector<TCache::TSpan>& entries = cache.Entries;
    entries.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t offset = r.Position();
        TCache::TSpan& span = entries.emplace_back();
        if (!SkipEntry(r, span.Path, span.Id)) {
            entries.clear();
            return;
        }
        span.Offset = offset;
        span.Size = r.Position() - offset;
    }
    if (!r.AtEnd()) {
        entries.clear();
        return;
    }
    // The cache is written sorted, so this is one pass; a path given twice keeps its last entry.
    const auto byPath = [](const TCache::TSpan& a, const TCache::TSpan& b) { return a.Path < b.Path; };
    if (std::adjacent_find(entries.begin(), entries.end(),
                           [](const auto& a, const auto& b) { return a.Path >= b.Path; }) == entries.end())
        return;
    std::stable_sort(entries.begin(), entries.end(), byPath);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (i + 1 == entries.size() || entries[i].Path != entries[i + 1].Path)
            entries[kept++] = entries[i];
    entries.resize(kept);
}

// Writes the entries `kept` of the old cache as they were and those of `listed`, both
// sorted by path, merged in path order so that the next read finds them sorted.
void WriteCache(const std::string& cacheFile, const TCache& old,
                const std::vector<const TCache::TSpan*>& kept,
                const std::vector<TDiscoveredPackage>& listed) {
    TWriter w;
    w.Bytes().reserve(old.Bytes.size());
    w.Bytes().append(CacheSignature);
    w.U32(static_cast<std::uint32_t>(kept.size() + listed.size()));
    auto next = kept.begin();
    const auto keep = [&] {
        w.Bytes().append(old.Bytes.substr((*next)->Offset, (*next)->Size));
        ++next;
    };
    for (const TDiscoveredPackage& entry : listed) {
        while (next != kept.end() && (*next)->Path < entry.FileName)
            keep();
        WriteEntry(w, entry);
    }
    while (next != kept.end())
        keep();
    w.U64(Detail::FolderCacheChecksum(w.Bytes()));
    try {
        WriteFileAtomically(cacheFile, w.Bytes());
    } catch (const Exception&) {
        // The cache only saves time: a folder that cannot hold it costs the next listing a read.
    }
}

TPackageFileId IdOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size), st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

TDiscoveredPackage ReadEntryFromFile(const std::string& fileName, const TPackageFileId& id) {
    TDiscoveredPackage found;
    found.FileName = fileName;
    try {
        found.Info = ReadPackageInfo(fileName);
        if (found.Info.InterfaceVersion == LibraryInterfaceVersion()) {
            found.Kind = dkPackage;
        } else {
            found.Kind = dkOtherInterface;
            found.Reason = "built for interface version " + std::to_string(found.Info.InterfaceVersion) +
                           ", this library is version " + std::to_string(LibraryInterfaceVersion());
        }
    } catch (const Exception& e) {
        found.Kind = dkNotPackage;
        found.Reason = e.Message;
        found.Info = {};
        found.Info.FileName = fileName;
        found.Info.FileId = id;
    }
    return found;
}

bool EndsWithBpl(std::string_view name) {
    return name.size() > 4 && AnsiSameText(name.substr(name.size() - 4), ".bpl");
}

[[noreturn]] void CannotList(const std::string& folder, int error) {
    throw EInOutError("Cannot list the packages of " + QuotedForMessage(folder) + ": " +
                      std::error_code(error, std::generic_category()).message());
}

// A ".bpl" file of the folder: its name and its identity.
struct TFile {
    std::string Name;
    TPackageFileId Id;
};

// The regular files of the folder `prefix` whose names end in ".bpl", links followed, sorted
// by name.
std::vector<TFile> ReadFolder(const std::string& folder, const std::string& prefix) {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(prefix.c_str()), ::closedir);
    if (!dir)
        CannotList(folder, errno);
    std::vector<TFile> files;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0)
                CannotList(folder, errno);
            break;
        }
        const std::string_view name = entry->d_name;
        if (!EndsWithBpl(name))
            continue;
        // A regular file needs no link followed; anything else (a link, a file system that
        // does not tell) is looked at through its links.
        const int flags = entry->d_type == DT_REG ? AT_SYMLINK_NOFOLLOW : 0;
        struct stat st {};
        if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, flags) == 0 && S_ISREG(st.st_mode))
            files.push_back({std::string(name), IdOf(st)});
    }
    std::sort(files.begin(), files.end(), [](const TFile& a, const TFile& b) { return a.Name < b.Name; });
    return files;
}

} // namespace

std::vector<TDiscoveredPackage> ListPackageFolder(const std::string& folder, const std::string& cacheFile,
                                                  std::size_t* filesRead) {
    const std::string prefix = IncludeTrailingPathDelimiter(folder.empty() ? std::string(".") : folder);
    const std::vector<TFile> files = ReadFolder(folder, prefix);
    TCache cache;
    if (!cacheFile.empty())
        ReadCache(cacheFile, cache);
    std::size_t read = 0;
    std::vector<TDiscoveredPackage> listing;
    listing.reserve(files.size());
    std::string fileName = prefix; // one buffer for every name: most are only looked up
    auto next = cache.Entries.begin();
    for (const TFile& file : files) {
        fileName.resize(prefix.size());
        fileName += file.Name;
        // Both are sorted by path: the entry of this file, if any, is at or after `next`.
        while (next != cache.Entries.end() && next->Path < fileName)
            ++next;
        if (next != cache.Entries.end() && next->Path == fileName && next->Id == file.Id) {
            TReader r(cache.Bytes.substr(next->Offset, next->Size));
            TDiscoveredPackage& entry = listing.emplace_back();
            if (ReadEntry(r, entry) && r.AtEnd()) {
                next->Taken = true;
                continue;
            }
            listing.pop_back();
        }
        ++read;
        listing.push_back(ReadEntryFromFile(fileName, file.Id));
    }
    if (!cacheFile.empty()) {
        // What was not taken from the cache is that of other folders, and of files of this
        // one that changed or went: the cache is rewritten when any of this folder remains
        // or was read.
        const auto inFolder = [&prefix](std::string_view path) {
            return path.size() > prefix.size() && path.substr(0, prefix.size()) == prefix &&
                   path.find(PathDelim, prefix.size()) == std::string_view::npos;
        };
        bool changed = read > 0;
        for (auto it = cache.Entries.begin(); !changed && it != cache.Entries.end(); ++it)
            changed = !it->Taken && inFolder(it->Path);
        if (changed) {
            std::vector<const TCache::TSpan*> kept;
            for (const TCache::TSpan& span : cache.Entries)
                if (!span.Taken && !inFolder(span.Path))
                    kept.push_back(&span);
            WriteCache(cacheFile, cache, kept, listing);
        }
    }
    if (filesRead != nullptr)
        *filesRead = read;
    return listing;
}

// A damaged file is told from a good one.
std::uint64_t Detail::FolderCacheChecksum(std::string_view bytes) noexcept {
    constexpr std::uint64_t Prime = 1099511628211ull;
    std::uint64_t hash = 14695981039346656037ull;
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, 8);
        hash = (hash ^ word) * Prime;
    }
    for (; at < bytes.size(); ++at)
        hash = (hash ^ static_cast<unsigned char>(bytes[at])) * Prime;
    return hash;
}

} // namespace Tavik
