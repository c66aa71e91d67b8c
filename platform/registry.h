// The settings store that stands in for the system registry: keys with typed values under a
// current-user and a local-machine root, each root one text file of ours.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

enum RegRoot { REG_CURRENT_USER = 0, REG_LOCAL_MACHINE = 1 };
enum RegType : uint32_t { REG_TYPE_NONE = 0, REG_TYPE_STRING = 1, REG_TYPE_BINARY = 3, REG_TYPE_DWORD = 4 };

struct RegValue {
  RegType type = REG_TYPE_NONE;
  std::vector<uint8_t> data;
};

// Where the store lives. The default keeps one file per root in $KELVANE_CONFIG_DIR, else
// $XDG_CONFIG_HOME/kelvane, else ~/.config/kelvane; tests may put a recording or in-memory
// backend in its place.
class RegistryBackend {
 public:
  virtual ~RegistryBackend() = default;
  virtual bool KeyExists(RegRoot root, const std::string& key) = 0;
  virtual bool CreateKey(RegRoot root, const std::string& key) = 0;
  virtual bool Read(RegRoot root, const std::string& key, const std::string& name, RegValue* out) = 0;
  virtual bool Write(RegRoot root, const std::string& key, const std::string& name, const RegValue& value) = 0;
  virtual bool Flush(RegRoot root) = 0;
  // Between the two, the changes of a root are collected and kept in one write at the end;
  // EndBatch tells whether that write succeeded. Batches nest.
  virtual void BeginBatch(RegRoot) {}
  virtual bool EndBatch(RegRoot) { return true; }
};

// An in-memory store (keys and value names compare case-insensitively).
class MemoryRegistry : public RegistryBackend {
 public:
  bool KeyExists(RegRoot root, const std::string& key) override;
  bool CreateKey(RegRoot root, const std::string& key) override;
  bool Read(RegRoot root, const std::string& key, const std::string& name, RegValue* out) override;
  bool Write(RegRoot root, const std::string& key, const std::string& name, const RegValue& value) override;
  bool Flush(RegRoot) override { return true; }

  // key (lower case) -> value name (lower case) -> value
  std::map<std::string, std::map<std::string, RegValue>> roots[2];
};

// An in-memory store that also keeps a log of every key creation, read and write, in order.
class RecordingRegistry : public MemoryRegistry {
 public:
  enum class Op { CreateKey, Read, Write };
  struct Entry {
    Op op;
    RegRoot root;
    std::string key;   // as given by the caller
    std::string name;  // empty for a key creation
    RegValue value;    // the value written
  };
  bool CreateKey(RegRoot root, const std::string& key) override;
  bool Read(RegRoot root, const std::string& key, const std::string& name, RegValue* out) override;
  bool Write(RegRoot root, const std::string& key, const std::string& name, const RegValue& value) override;

  std::vector<Entry> log;
};

// The file store: each root is loaded on first use and rewritten atomically on every write,
// or once at the end of a batch.
class FileRegistry : public MemoryRegistry {
 public:
  explicit FileRegistry(std::string dir);
  bool KeyExists(RegRoot root, const std::string& key) override;
  bool CreateKey(RegRoot root, const std::string& key) override;
  bool Read(RegRoot root, const std::string& key, const std::string& name, RegValue* out) override;
  bool Write(RegRoot root, const std::string& key, const std::string& name, const RegValue& value) override;
  bool Flush(RegRoot root) override;
  void BeginBatch(RegRoot root) override;
  bool EndBatch(RegRoot root) override;
  std::string PathOf(RegRoot root) const;

 private:
  void LoadOnce(RegRoot root);
  bool Changed(RegRoot root);  // writes the root now, or marks it for the batch's end
  std::string dir_;
  bool loaded_[2] = {false, false};
  int batchDepth_[2] = {0, 0};
  bool pending_[2] = {false, false};
};

std::string RegStore_DefaultDirectory();
// The backend in use; the file store in the default folder unless one was set.
RegistryBackend& RegStore();
// Replaces the backend (null restores the default file store). The caller keeps ownership.
void RegStore_SetBackend(RegistryBackend* backend);
