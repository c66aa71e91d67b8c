// The account bank: the container file of saved state. A bank holds named accounts; an
// account holds named items (integer, double or string) and safe-deposit boxes (growable byte
// buffers with a cursor, named or keyed by a 32-bit number).
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

enum OrbaItemType : int32_t {
  ORBA_ITEM_UNSET = 0,
  ORBA_ITEM_INT = 1,
  ORBA_ITEM_DOUBLE = 2,
  ORBA_ITEM_STRING = 3,
};

struct OrbaItem {
  std::string name;
  int32_t type = ORBA_ITEM_UNSET;
  int32_t intValue = 0;
  double doubleValue = 0;
  std::string stringValue;
};

struct OrbaBox {
  int32_t named = 0;  // 1 named, 0 keyed
  std::string name;
  uint32_t key = 0;
  int32_t cursor = 0;
  std::vector<uint8_t> data;  // its size is the box's size
};

// Orders names as the bank compares them: without ASCII letter case.
struct OrbaNameLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

struct OrbaAccount {
  std::string name;
  int32_t currentBox = -1;
  std::vector<OrbaItem> items;
  std::vector<OrbaBox> boxes;
  // The item of each name and the first box of each name and of each key, so that a look-up
  // does not scan an account of thousands. Items and boxes are only ever appended.
  std::map<std::string, int32_t, OrbaNameLess> namedItems;
  std::map<std::string, int32_t, OrbaNameLess> namedBoxes;
  std::map<uint32_t, int32_t> keyedBoxes;
};

struct OrbaBankData {
  std::vector<OrbaAccount> accounts;
  int32_t currentAccount = -1;
};

// Layout of the file.
constexpr size_t kOrbaHeaderSize = 34;
constexpr size_t kOrbaAccountHeaderSize = 32;
constexpr uint32_t kOrbaVersion = 1;

struct BankStringTable;  // the string table of a file being read

class OrbaBank {
 public:
  OrbaBank() = default;

  void NewBank();
  void Close();

  // Reads a bank file (disk, then archives). With an expected name the bank's name must match;
  // with an account name only that account is loaded. 0 for a missing, foreign or damaged
  // bank, and the bank in memory is then untouched.
  int OpenBank(const char* path, const char* expectedName, const char* accountName);
  // Writes the bank to a temporary file and renames it over path; 0 on any failure (the old
  // file is then intact). With audit set, the text dump goes to path with ".dmq" first.
  int SaveBank(const char* path, const char* bankName, int packAccounts, int audit);
  void WriteAuditFile(const char* path) const;

  // The same as OpenBank and SaveBank over bytes in memory.
  int LoadBankBytes(const uint8_t* bytes, size_t size, const char* expectedName,
                    const char* accountName);
  int BuildBankBytes(const char* bankName, int packAccounts, std::vector<uint8_t>* out) const;
  std::string AuditText() const;

  // 1 when the bank holds an account of that name (compared without regard to case).
  int HasAccount(const char* name) const;
  int SelectAccount(const char* name);
  int SetInt(const char* name, int32_t value);
  int SetDouble(const char* name, double value);
  int SetString(const char* name, const char* text);
  int32_t GetInt(const char* name, int32_t def) const;
  double GetDouble(const char* name, double def) const;
  // The bank's own copy, valid until the item changes or the bank is closed.
  const char* GetString(const char* name, const char* def) const;
  int HasItem(const char* name) const;
  int FindItem(const char* name, int create);

  int SelectBoxByName(const char* name);
  int SelectBoxByKey(uint32_t key);
  int FindBoxByName(const char* name, int create);
  int FindBoxByKey(uint32_t key, int create);
  int32_t WriteBox(const void* data, int32_t count);
  int32_t ReadBox(void* buffer, int32_t count);
  void SeekBox(int32_t position);
  void SeekBoxEnd();
  int32_t GetBoxSize() const;

  const OrbaBankData* Data() const { return bank_.get(); }

 private:
  OrbaAccount* Current() const;
  OrbaBox* CurrentBox() const;
  OrbaItem* Item(const char* name, int create);
  const OrbaItem* FindTyped(const char* name, int32_t type) const;
  int SelectBox(int index);
  static void SaveAccount(const OrbaAccount& account, int pack, std::vector<uint8_t>* table,
                          std::vector<uint8_t>* out);
  static bool LoadAccount(OrbaBank* bank, BankStringTable* table, const char* name,
                          const uint8_t* header, uint64_t bodyStart,
                          const std::vector<uint8_t>& body);

  std::unique_ptr<OrbaBankData> bank_;
};
