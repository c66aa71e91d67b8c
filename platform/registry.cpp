/*
 * Keeps a two-root tree of keys and typed values in memory and, for the file-backed store, mirrors
 * each root in a text file of its own. RegStore hands out either an installed backend or a lazily
 * made FileRegistry. That class loads a root on first use, lets MemoryRegistry do the lookup or
 * change, then passes each change through Changed, which rewrites the root's file at once or
 * leaves it to the end of a batch. Names are folded by Lower on the way in, so lookups ignore case
 * and slash direction.
 */
#include "platform/registry.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "platform/files.h"

namespace {

// Gives keys and names one spelling: "Software/Foo" and "software\foo" meet in the same entry. The
// case a caller used is not kept. The lambda takes unsigned char because std::tolower is undefined
// for negative values.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

// Indexed by RegRoot, so the order here must follow that enum's values.
const char* kRootFile[2] = {"current_user.reg", "local_machine.reg"};
constexpr uint64_t kMaxStoreSize = 64 << 20;

// Text escaping keeps key and value names on one line; data is hexadecimal. A name of "-"
// alone marks a key without values, so a value of that name is written escaped.
std::string Escape(const std::string& s) {
  if (s == "-") return "%2D";
  std::string out;
  for (unsigned char c : s) {
    // '%' must be escaped too, or Unescape would decode a literal "%41" in a name. A tab becomes
    // "%09", which fills buf with its terminator.
    if (c == '\t' || c == '\n' || c == '%' || c < 32) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out;
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A '%' without two characters after it is copied as it stands.
    if (s[i] == '%' && i + 2 < s.size()) {
      out += char(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::unique_ptr<FileRegistry> g_default;
RegistryBackend* g_backend = nullptr;

}  // namespace

bool MemoryRegistry::KeyExists(RegRoot root, const std::string& key) {
  return roots[root].count(Lower(key)) != 0;
}

bool MemoryRegistry::CreateKey(RegRoot root, const std::string& key) {
  roots[root][Lower(key)];
  return true;
}

bool MemoryRegistry::Read(RegRoot root, const std::string& key, const std::string& name, RegValue* out) {
  auto k = roots[root].find(Lower(key));
  if (k == roots[root].end()) return false;
  auto v = k->second.find(Lower(name));
  if (v == k->second.end()) return false;
  *out = v->second;
  return true;
}

bool MemoryRegistry::Write(RegRoot root, const std::string& key, const std::string& name, const RegValue& value) {
  roots[root][Lower(key)][Lower(name)] = value;
  return true;
}

bool RecordingRegistry::CreateKey(RegRoot root, const std::string& key) {
  // Logged before the call and with the caller's own spelling, so a read that finds nothing is
  // recorded too.
  log.push_back({Op::CreateKey, root, key, "", {}});
  return MemoryRegistry::CreateKey(root, key);
}

bool RecordingRegistry::Write(RegRoot root, const std::string& key, const std::string& name, const RegValue& value) {
  log.push_back({Op::Write, root, key, name, value});
  return MemoryRegistry::Write(root, key, name, value);
}

bool RecordingRegistry::Read(RegRoot root, const std::string& key, const std::string& name, RegValue* out) {
  log.push_back({Op::Read, root, key, name, {}});
  return MemoryRegistry::Read(root, key, name, out);
}

FileRegistry::FileRegistry(std::string dir) : dir_(std::move(dir)) {}

std::string FileRegistry::PathOf(RegRoot root) const { return dir_ + "/" + kRootFile[root]; }

void FileRegistry::LoadOnce(RegRoot root) {
  if (loaded_[root]) return;
  // Set before reading, so a missing file is tried once and the root then starts empty.
  loaded_[root] = true;
  // The store is read only from a regular file; anything else reads as an empty store.
  std::string text;
  if (!Files_ReadWhole(PathOf(root), &text, kMaxStoreSize)) return;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // key TAB name TAB type TAB hex
    std::istringstream ls(line);
    std::string key, name, type, hex;
    if (!std::getline(ls, key, '\t') || !std::getline(ls, name, '\t') || !std::getline(ls, type, '\t')) continue;
    // Unchecked on purpose: a value without data ends at its last tab and leaves hex empty.
    std::getline(ls, hex);
    RegValue v;
    v.type = RegType(std::strtoul(type.c_str(), nullptr, 10));
    for (size_t i = 0; i + 1 < hex.size(); i += 2) v.data.push_back(uint8_t(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16)));
    // The key is made before the name is looked at, so a "-" line restores a key without values.
    // The test uses the raw text; an escaped "%2D" passes it and becomes a value named "-".
    auto& k = roots[root][Lower(Unescape(key))];
    if (name != "-") k[Lower(Unescape(name))] = v;
  }
}

bool FileRegistry::KeyExists(RegRoot root, const std::string& key) {
  LoadOnce(root);
  return MemoryRegistry::KeyExists(root, key);
}

bool FileRegistry::CreateKey(RegRoot root, const std::string& key) {
  LoadOnce(root);
  // An existing key costs no rewrite of the file.
  if (MemoryRegistry::KeyExists(root, key)) return true;
  MemoryRegistry::CreateKey(root, key);
  return Changed(root);
}

bool FileRegistry::Read(RegRoot root, const std::string& key, const std::string& name, RegValue* out) {
  LoadOnce(root);
  return MemoryRegistry::Read(root, key, name, out);
}

bool FileRegistry::Write(RegRoot root, const std::string& key, const std::string& name, const RegValue& value) {
  LoadOnce(root);
  MemoryRegistry::Write(root, key, name, value);
  return Changed(root);
}

// Inside a batch this reports success before anything is written; a failed write shows only in the
// result of EndBatch.
bool FileRegistry::Changed(RegRoot root) {
  if (batchDepth_[root] == 0) return Flush(root);
  pending_[root] = true;
  return true;
}

void FileRegistry::BeginBatch(RegRoot root) { ++batchDepth_[root]; }

// Batches nest per root: only the outermost end writes, and only if something changed. An end
// without a begin does nothing.
bool FileRegistry::EndBatch(RegRoot root) {
  if (batchDepth_[root] == 0 || --batchDepth_[root] > 0 || !pending_[root]) return true;
  pending_[root] = false;
  return Flush(root);
}

bool FileRegistry::Flush(RegRoot root) {
  // Without this, flushing a root not yet read would replace its file with an empty one.
  LoadOnce(root);
  std::string text;
  static const char* hexd = "0123456789abcdef";
  for (const auto& [key, values] : roots[root]) {
    if (values.empty()) text += Escape(key) + "\t-\t0\t\n";
    for (const auto& [name, v] : values) {
      // Bytes 0a ff of type 3 under key k, name n give "k", "n", "3", "0aff", parted by tabs.
      text += Escape(key) + "\t" + Escape(name) + "\t" + std::to_string(v.type) + "\t";
      for (uint8_t b : v.data) {
        text += hexd[b >> 4];
        text += hexd[b & 15];
      }
      text += "\n";
    }
  }
  // Makes each missing parent in turn: "/a/b" tries "/a", then "/a/b". Results are ignored because
  // existing directories fail here as well; the write below decides the outcome.
  for (size_t i = 0; i <= dir_.size(); ++i) {
    if (i == dir_.size() || (dir_[i] == '/' && i > 0)) ::mkdir(dir_.substr(0, i).c_str(), 0700);
  }
  return Files_WriteAtomic(PathOf(root), text.data(), text.size());
}

std::string RegStore_DefaultDirectory() {
  if (const char* v = std::getenv("KELVANE_CONFIG_DIR"); v && *v) return v;
  if (const char* v = std::getenv("XDG_CONFIG_HOME"); v && *v) return std::string(v) + "/kelvane";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.config/kelvane";
}

RegistryBackend& RegStore() {
  if (g_backend) return *g_backend;
  if (!g_default) g_default = std::make_unique<FileRegistry>(RegStore_DefaultDirectory());
  return *g_default;
}

// The backend is not owned and must outlive its use. Passing null also destroys the default store,
// so references from RegStore to it end here, and the next call builds a new one from the
// environment and files of that moment.
void RegStore_SetBackend(RegistryBackend* backend) {
  g_backend = backend;
  if (!backend) g_default.reset();
}
