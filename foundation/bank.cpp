/*
 * Keeps a bank of accounts, items and byte boxes in memory and converts it to and from one file
 * image. Item calls act on the selected account, and box reads, writes and seeks on that account's
 * selected box, so both selections have to come first. Saving goes from SaveBank through
 * BuildBankBytes, where SaveAccount appends the accounts one after another while their strings
 * gather in a shared table that is written last. Opening goes through LoadBankBytes, which checks
 * the header, restores the table and replays the accounts through the ordinary select, set and
 * write calls into a separate bank. That bank replaces the current one only after the whole image
 * has been accepted.
 */
#include "foundation/bank.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/file.h"
#include "foundation/memory.h"
#include "foundation/textcase.h"
#include "foundation/zblk.h"
#include "platform/files.h"

namespace {

// Eight characters without a closing NUL, so it is compared and copied by its size and must not be
// used as a C string.
const char kMagic[8] = {'O', 'R', 'B', 'A', 'B', 'A', 'N', 'K'};
// No string offset can equal this marker: BuildBankBytes refuses a table above 0xFFFFFFFF bytes,
// so the highest offset is 0xFFFFFFFE.
constexpr uint32_t kKeyedBox = 0xFFFFFFFFu;  // the name offset of a keyed box (-1)
// No block unpacks to more than this many times its packed size (zlib's limit is about
// 1,032); a header that claims more is damaged.
constexpr uint64_t kMaxUnpackRatio = 1100;

bool SameName(const std::string& a, const char* b) { return Text_CompareNoCase(a.c_str(), b) == 0; }

// The map compares names without letter case, so the look-up does too. A null account gives -1,
// which lets callers pass Current() unchecked.
int ItemIndex(const OrbaAccount* a, const char* name) {
  if (!a || !name) return -1;
  const auto found = a->namedItems.find(name);
  return found == a->namedItems.end() ? -1 : found->second;
}

uint32_t ReadU32(const uint8_t* p) {
  // The bytes are widened before the shift; as a plain int, a top byte of 0x80 or more would be
  // shifted into the sign bit.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Overwrites four bytes that must already exist. The header fields are filled in this way once
// their values are known.
void PutU32(std::vector<uint8_t>* out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) (*out)[at + size_t(i)] = uint8_t(v >> (8 * i));
}

void AppendU32(std::vector<uint8_t>* out, uint32_t v) {
  out->resize(out->size() + 4);
  PutU32(out, out->size() - 4, v);
}

// Stores the bit pattern of the double, low half first, so ReadF64 gets back exactly the same
// value.
void AppendF64(std::vector<uint8_t>* out, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  AppendU32(out, uint32_t(bits));
  AppendU32(out, uint32_t(bits >> 32));
}

double ReadF64(const uint8_t* p) {
  uint64_t bits = uint64_t(ReadU32(p)) | uint64_t(ReadU32(p + 4)) << 32;
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// Frees its block on every way out of a function. It must not be copied, since both copies would
// free the same block.
struct MemBlock {
  void* p = nullptr;
  ~MemBlock() { Mem_Free(p); }
};

// Packs bytes with the game's own coder into *packed when that makes them smaller. The buffer
// comes without the out-of-memory retry: failing to get it only means no packing.
bool PackSmaller(const uint8_t* data, size_t size, std::vector<uint8_t>* packed) {
  // The coder takes 32-bit sizes, so larger input stays unpacked, and the worst-case capacity
  // below is held to the same limit.
  if (size == 0 || size > UINT32_MAX) return false;
  uint64_t capacity = Zblk_MaxPackedSize(size, ZBLK_PACK_LZ77);
  if (capacity > UINT32_MAX) return false;
  MemBlock buffer{Mem_TryAlloc("Bank Pack Buffer", size_t(capacity))};
  if (!buffer.p) return false;
  uint32_t packedSize = uint32_t(capacity);
  // packedSize goes in as the room in the buffer and comes back as the bytes used. A result that
  // is no shorter counts as a failure: 100 bytes that pack to 100 are stored as they are.
  if (Zblk_Compress(buffer.p, &packedSize, data, uint32_t(size), ZBLK_PACK_LZ77, 0) != ZBLKERR_OK ||
      packedSize >= size)
    return false;
  const auto* bytes = static_cast<const uint8_t*>(buffer.p);
  packed->assign(bytes, bytes + packedSize);
  return true;
}

// Unpacks one ZBLK block that must fill exactly the size its header gives.
bool Unpack(const uint8_t* block, size_t size, std::vector<uint8_t>* out) {
  if (size > UINT32_MAX) return false;
  uint32_t unpacked = Zblk_GetUnpackedSize(block, uint32_t(size));
  // The claimed size is tested before memory is asked for. A block of 10 bytes may claim at most
  // 11,000; the product is taken in 64 bits so that it cannot wrap.
  if (unpacked == 0 || unpacked > uint64_t(size) * kMaxUnpackRatio) return false;
  MemBlock buffer{Mem_TryAlloc("Bank Unpack Buffer", unpacked)};
  if (!buffer.p) return false;
  if (Zblk_Decompress(buffer.p, unpacked, block, uint32_t(size)) != ZBLKERR_OK) return false;
  const auto* bytes = static_cast<const uint8_t*>(buffer.p);
  out->assign(bytes, bytes + unpacked);
  return true;
}

// Appends a string and its NUL to a string table; its offset there. Every use gets its own
// copy, as the format has it.
uint32_t AddString(std::vector<uint8_t>* table, const std::string& s) {
  // The offset is cut to 32 bits here without a test; BuildBankBytes checks the size of the
  // finished table and rejects the image if it grew too large. In an empty table "ab" gets offset
  // 0 and takes three bytes, so the next string gets 3.
  uint32_t at = uint32_t(table->size());
  table->insert(table->end(), s.begin(), s.end());
  table->push_back(0);
  return at;
}

// A string of a table read from a file: good when a NUL follows its offset inside the table.
const char* TableString(const std::vector<uint8_t>& table, uint32_t offset) {
  // This test comes first so that the subtraction below cannot wrap; it also refuses every offset
  // into an empty table.
  if (offset >= table.size()) return nullptr;
  if (!std::memchr(table.data() + offset, 0, table.size() - offset)) return nullptr;
  return reinterpret_cast<const char*>(table.data() + offset);
}

}  // namespace

// Names that differ only in case are not less than each other, so the maps hold them as one key.
// SameName uses the same comparison; the two must stay in step, or accounts and items would follow
// different rules.
bool OrbaNameLess::operator()(const std::string& a, const std::string& b) const {
  return Text_CompareNoCase(a.c_str(), b.c_str()) < 0;
}

// The string table of a file being read. A table the writer made holds its own copy of a
// string for every use, so all the strings a reader takes fit in it; records that use one
// string over and over would otherwise make the bank far larger than its file.
struct BankStringTable {
  std::vector<uint8_t> bytes;
  uint64_t left = 0;  // bytes of strings that may still be taken

  // Charges the string and its NUL against the budget. With a table of 6 bytes, a two-letter
  // string can be taken twice (3 + 3), and a third take returns null.
  const char* Take(uint32_t offset) {
    const char* s = TableString(bytes, offset);
    const size_t n = s ? std::strlen(s) + 1 : 0;
    if (!s || n > left) return nullptr;
    left -= n;
    return s;
  }
};

// Drops any bank already held, along with the pointers handed out by Data and GetString. The new
// one has no account selected, so sets fail until SelectAccount is called.
void OrbaBank::NewBank() { bank_ = std::make_unique<OrbaBankData>(); }
void OrbaBank::Close() { bank_.reset(); }

// Null without a bank or a selection. The pointer leads into a vector, so do not keep it across a
// SelectAccount call, which may append an account and move the others.
OrbaAccount* OrbaBank::Current() const {
  if (!bank_ || bank_->currentAccount < 0) return nullptr;
  return &bank_->accounts[size_t(bank_->currentAccount)];
}

OrbaBox* OrbaBank::CurrentBox() const {
  OrbaAccount* a = Current();
  if (!a || a->currentBox < 0) return nullptr;
  return &a->boxes[size_t(a->currentBox)];
}

int OrbaBank::HasAccount(const char* name) const {
  if (!name || !bank_) return 0;
  for (const OrbaAccount& a : bank_->accounts)
    if (SameName(a.name, name)) return 1;
  return 0;
}

// Returns 1 when the account existed and 0 when it was created just now, so 0 does not mean
// failure. Only a null name selects nothing, and it returns 0 as well.
int OrbaBank::SelectAccount(const char* name) {
  if (!name) return 0;
  if (!bank_) NewBank();  // a bank that was never started starts empty
  auto& accounts = bank_->accounts;
  for (size_t i = 0; i < accounts.size(); ++i) {
    if (SameName(accounts[i].name, name)) {
      bank_->currentAccount = int32_t(i);
      // Selecting an account again clears its box selection, so a box must be selected before the
      // next read or write. The boxes keep their cursors.
      accounts[i].currentBox = -1;
      return 1;
    }
  }
  // The values follow the field order of OrbaAccount: name, currentBox as -1, then the empty lists
  // and maps.
  accounts.push_back(OrbaAccount{name, -1, {}, {}, {}, {}, {}});
  bank_->currentAccount = int32_t(accounts.size() - 1);
  return 0;
}

int OrbaBank::FindItem(const char* name, int create) {
  OrbaAccount* a = Current();
  int found = ItemIndex(a, name);
  if (found >= 0 || !create || !a || !name) return found;
  // A created item stays unset until one of the setters gives it a type. Until then HasItem finds
  // it, but the typed getters return their defaults and SaveAccount leaves it out.
  a->items.push_back(OrbaItem{name, ORBA_ITEM_UNSET, 0, 0, {}});
  const int index = int(a->items.size() - 1);
  a->namedItems.emplace(name, index);
  return index;
}

// The pointer is good only until another item is created, since appending may move the array. An
// index of 0 or more implies a current account, so Current() needs no test here.
OrbaItem* OrbaBank::Item(const char* name, int create) {
  int i = FindItem(name, create);
  return i < 0 ? nullptr : &Current()->items[size_t(i)];
}

const OrbaItem* OrbaBank::FindTyped(const char* name, int32_t type) const {
  int i = ItemIndex(Current(), name);
  if (i < 0) return nullptr;
  const OrbaItem* item = &Current()->items[size_t(i)];
  // Types must match exactly and nothing is converted: GetDouble on an item set to the integer 5
  // returns the caller's default.
  return item->type == type ? item : nullptr;
}

int OrbaBank::SetInt(const char* name, int32_t value) {
  OrbaItem* item = Item(name, 1);
  if (!item) return 0;
  // Setting an item may change its type, so text from an earlier string value is dropped. An old
  // number in the other field can stay, because FindTyped looks at the type first.
  item->stringValue.clear();
  item->type = ORBA_ITEM_INT;
  item->intValue = value;
  return 1;
}

int OrbaBank::SetDouble(const char* name, double value) {
  OrbaItem* item = Item(name, 1);
  if (!item) return 0;
  item->stringValue.clear();
  item->type = ORBA_ITEM_DOUBLE;
  item->doubleValue = value;
  return 1;
}

int OrbaBank::SetString(const char* name, const char* text) {
  // Tested before Item runs, so a null text does not leave a new unset item behind.
  if (!text) return 0;
  OrbaItem* item = Item(name, 1);
  if (!item) return 0;
  item->type = ORBA_ITEM_STRING;
  item->stringValue = text;
  return 1;
}

int32_t OrbaBank::GetInt(const char* name, int32_t def) const {
  const OrbaItem* item = FindTyped(name, ORBA_ITEM_INT);
  return item ? item->intValue : def;
}

double OrbaBank::GetDouble(const char* name, double def) const {
  const OrbaItem* item = FindTyped(name, ORBA_ITEM_DOUBLE);
  return item ? item->doubleValue : def;
}

const char* OrbaBank::GetString(const char* name, const char* def) const {
  const OrbaItem* item = FindTyped(name, ORBA_ITEM_STRING);
  return item ? item->stringValue.c_str() : def;
}

int OrbaBank::HasItem(const char* name) const { return ItemIndex(Current(), name) >= 0; }

// Finds or creates a box without selecting it. Named and keyed boxes share one array but have
// separate maps, so an index from either search works with SelectBox.
int OrbaBank::FindBoxByName(const char* name, int create) {
  OrbaAccount* a = Current();
  if (!a || !name) return -1;
  const auto found = a->namedBoxes.find(name);
  if (found != a->namedBoxes.end()) return found->second;
  if (!create) return -1;
  a->boxes.push_back(OrbaBox{1, name, 0, 0, {}});
  const int index = int(a->boxes.size() - 1);
  a->namedBoxes.emplace(name, index);
  return index;
}

// Every 32-bit key is valid, 0 and 0xFFFFFFFF included, because a box is marked as keyed by its
// named field and in the file by its name offset.
int OrbaBank::FindBoxByKey(uint32_t key, int create) {
  OrbaAccount* a = Current();
  if (!a) return -1;
  const auto found = a->keyedBoxes.find(key);
  if (found != a->keyedBoxes.end()) return found->second;
  if (!create) return -1;
  a->boxes.push_back(OrbaBox{0, {}, key, 0, {}});
  const int index = int(a->boxes.size() - 1);
  a->keyedBoxes.emplace(key, index);
  return index;
}

// The result tells whether the box holds data, not whether it was selected: a box created a moment
// ago is selected and gives 0. The cursor stays where the last use left it. An index of 0 or more
// comes from the find calls, which need a current account, so Current() is not null here.
int OrbaBank::SelectBox(int index) {
  if (index < 0) return 0;
  Current()->currentBox = index;
  return !CurrentBox()->data.empty();
}

int OrbaBank::SelectBoxByName(const char* name) { return SelectBox(FindBoxByName(name, 1)); }
int OrbaBank::SelectBoxByKey(uint32_t key) { return SelectBox(FindBoxByKey(key, 1)); }

int32_t OrbaBank::WriteBox(const void* data, int32_t count) {
  OrbaBox* box = CurrentBox();
  if (!box || !data || count <= 0) return 0;
  // Summed in 64 bits because cursor plus count can pass INT32_MAX; such a write is refused whole.
  int64_t end = int64_t(box->cursor) + count;
  if (end > INT32_MAX) return 0;
  // Grows the box but never shrinks it. With 10 bytes and the cursor at 8, writing 5 replaces the
  // last two bytes and makes the size 13.
  if (size_t(end) > box->data.size()) box->data.resize(size_t(end));
  std::memcpy(box->data.data() + box->cursor, data, size_t(count));
  box->cursor = int32_t(end);
  return count;
}

int32_t OrbaBank::ReadBox(void* buffer, int32_t count) {
  OrbaBox* box = CurrentBox();
  if (!box || !buffer || count <= 0) return 0;
  // Reads what is left when that is less than asked for: with 10 bytes and the cursor at 8, a
  // request for 5 returns 2, and the next one returns 0.
  int32_t n = std::min(count, int32_t(box->data.size()) - box->cursor);
  if (n <= 0) return 0;
  std::memcpy(buffer, box->data.data() + box->cursor, size_t(n));
  box->cursor += n;
  return n;
}

void OrbaBank::SeekBox(int32_t position) {
  OrbaBox* box = CurrentBox();
  // Keeps the cursor from 0 to the box's size. WriteBox relies on this: a write starts at or
  // before the end and leaves no gap.
  if (box) box->cursor = std::clamp(position, int32_t(0), int32_t(box->data.size()));
}

void OrbaBank::SeekBoxEnd() {
  OrbaBox* box = CurrentBox();
  if (box) box->cursor = int32_t(box->data.size());
}

int32_t OrbaBank::GetBoxSize() const {
  OrbaBox* box = CurrentBox();
  return box ? int32_t(box->data.size()) : 0;
}

// Appends a fixed header, the items grouped by type, the box records and then the box data. An
// account without items and boxes adds nothing, so it does not come back on loading.
void OrbaBank::SaveAccount(const OrbaAccount& account, int pack, std::vector<uint8_t>* table,
                           std::vector<uint8_t>* out) {
  if (account.items.empty() && account.boxes.empty()) return;
  const size_t start = out->size();
  // Only leaves room for the header, whose values are known at the end. Later code finds it by
  // offset, as the growing vector may move its bytes.
  out->resize(start + kOrbaAccountHeaderSize);
  const uint32_t nameOffset = AddString(table, account.name);
  uint32_t counts[3] = {0, 0, 0};
  // One pass for each type, since the loader reads three runs by their counts. Unset items match
  // no pass. Types 1 to 3 count in slots 0 to 2.
  for (int32_t type : {ORBA_ITEM_INT, ORBA_ITEM_DOUBLE, ORBA_ITEM_STRING}) {
    for (const OrbaItem& item : account.items) {
      if (item.type != type) continue;
      ++counts[type - 1];
      AppendU32(out, AddString(table, item.name));
      if (type == ORBA_ITEM_INT) AppendU32(out, uint32_t(item.intValue));
      if (type == ORBA_ITEM_DOUBLE) AppendF64(out, item.doubleValue);
      if (type == ORBA_ITEM_STRING) AppendU32(out, AddString(table, item.stringValue));
    }
  }
  uint32_t boxCount = 0;
  for (const OrbaBox& box : account.boxes) boxCount += !box.data.empty();
  // Box data begins after all the records, each of four 32-bit fields. If the records start at 200
  // and two boxes hold data, the first data lies at 232. Empty boxes get no record, so they must
  // be left out of the count as well.
  uint64_t dataPosition = out->size() + uint64_t(boxCount) * 16;
  for (const OrbaBox& box : account.boxes) {
    if (box.data.empty()) continue;
    AppendU32(out, box.named ? AddString(table, box.name) : kKeyedBox);
    AppendU32(out, box.key);
    AppendU32(out, uint32_t(dataPosition));
    AppendU32(out, uint32_t(box.data.size()));
    dataPosition += box.data.size();
  }
  for (const OrbaBox& box : account.boxes)
    out->insert(out->end(), box.data.begin(), box.data.end());

  uint32_t blockSize = uint32_t(out->size() - start);
  uint32_t packed = 0;
  std::vector<uint8_t> block;
  const size_t body = start + kOrbaAccountHeaderSize;
  // Only the body is packed. The header stays readable, so a loader can find the name and step
  // over the account without unpacking it. Box positions still describe the unpacked body.
  if (pack && PackSmaller(out->data() + body, out->size() - body, &block)) {
    out->resize(body);
    out->insert(out->end(), block.begin(), block.end());
    packed = 1;
    blockSize = uint32_t(kOrbaAccountHeaderSize + block.size());
  }
  // The order is the file format: the loaders read the size at byte 0, the name at 4, the counts
  // from 8 to 20 and the packed flag at 24. The last word is written as 0 and not read back.
  const uint32_t header[8] = {blockSize, nameOffset, counts[0], counts[1],
                              counts[2], boxCount,   packed,    0};
  for (int i = 0; i < 8; ++i) PutU32(out, start + size_t(i) * 4, header[i]);
}

// Adds one account's items and boxes to the bank; false when the body is damaged. bodyStart
// is where the body would begin in the file unpacked, the origin of box positions.
bool OrbaBank::LoadAccount(OrbaBank* bank, BankStringTable* table, const char* name,
                           const uint8_t* header, uint64_t bodyStart,
                           const std::vector<uint8_t>& body) {
  const uint64_t ints = ReadU32(header + 8), doubles = ReadU32(header + 12);
  const uint64_t strings = ReadU32(header + 16), boxes = ReadU32(header + 20);
  // One test covers all the record loops below, so they can advance p without further checks. Two
  // integers, one double and one box need 16 + 12 + 16 = 44 bytes. With 64-bit counts the sum
  // cannot overflow.
  if (ints * 8 + doubles * 12 + strings * 8 + boxes * 16 > body.size()) return false;
  // A second block with the same account name adds to the first, and its items replace those of
  // the same name.
  bank->SelectAccount(name);
  const uint8_t* p = body.data();
  for (uint64_t i = 0; i < ints; ++i, p += 8) {
    const char* item = table->Take(ReadU32(p));
    if (!item) return false;
    bank->SetInt(item, int32_t(ReadU32(p + 4)));
  }
  for (uint64_t i = 0; i < doubles; ++i, p += 12) {
    const char* item = table->Take(ReadU32(p));
    if (!item) return false;
    bank->SetDouble(item, ReadF64(p + 4));
  }
  for (uint64_t i = 0; i < strings; ++i, p += 8) {
    const char* item = table->Take(ReadU32(p));
    const char* value = table->Take(ReadU32(p + 4));
    if (!item || !value) return false;
    bank->SetString(item, value);
  }
  // Box data lies back to back in the body, so all of it together fits there; records that
  // claim the same bytes over and over would otherwise multiply them in memory.
  uint64_t boxBytes = 0;
  for (uint64_t i = 0; i < boxes; ++i, p += 16) {
    const uint32_t boxName = ReadU32(p), position = ReadU32(p + 8), length = ReadU32(p + 12);
    boxBytes += length;
    // The position is compared with bodyStart first so that the subtraction cannot wrap. With
    // bodyStart 66 and a body of 100 bytes, position 150 allows a length of 16 (84 + 16 = 100),
    // but not 17. The INT32_MAX limit is there because WriteBox takes a signed count.
    if (position < bodyStart || position - bodyStart + uint64_t(length) > body.size() ||
        length > uint32_t(INT32_MAX) || boxBytes > body.size())
      return false;
    if (boxName == kKeyedBox) {
      bank->SelectBoxByKey(ReadU32(p + 4));
    } else {
      // A second record of a box writes it again and keeps no further copy of its name.
      const char* boxText = TableString(table->bytes, boxName);
      if (!boxText || (bank->FindBoxByName(boxText, 0) < 0 && !table->Take(boxName))) return false;
      bank->SelectBoxByName(boxText);
    }
    bank->WriteBox(body.data() + (position - bodyStart), int32_t(length));
    // WriteBox leaves the cursor at the end of the data. Rewinding lets the first reader start at
    // byte 0 and makes a repeated record write over the box from its start.
    bank->SeekBox(0);
  }
  return true;
}

int OrbaBank::BuildBankBytes(const char* bankName, int packAccounts,
                             std::vector<uint8_t>* out) const {
  // A bank without accounts cannot be saved, and neither can one without a name to write.
  if (!bank_ || bank_->accounts.empty() || !bankName) return 0;
  // The header's room is taken first, so the size of out is the file position at every later step,
  // which SaveAccount relies on for its box positions.
  out->assign(kOrbaHeaderSize, 0);
  std::vector<uint8_t> strings;
  // The bank's name goes in first and so has offset 0, the value written at byte 8 below.
  AddString(&strings, bankName);
  for (const OrbaAccount& account : bank_->accounts)
    SaveAccount(account, packAccounts, &strings, out);
  // The table follows the accounts because saving them is what fills it. It is packed whenever
  // that helps, whatever packAccounts says.
  const uint64_t tableOffset = out->size();
  std::vector<uint8_t> packed;
  const bool isPacked = PackSmaller(strings.data(), strings.size(), &packed);
  const auto& stored = isPacked ? packed : strings;
  out->insert(out->end(), stored.begin(), stored.end());
  // Every offset in the file is 32 bits.
  if (out->size() > UINT32_MAX || strings.size() > UINT32_MAX) return 0;
  std::memcpy(out->data(), kMagic, sizeof kMagic);
  PutU32(out, 8, 0);
  PutU32(out, 12, uint32_t(tableOffset));
  PutU32(out, 16, uint32_t(kOrbaHeaderSize));
  PutU32(out, 20, kOrbaVersion);
  PutU32(out, 24, isPacked ? 1 : 0);
  return 1;
}

// Every count, offset, position and size is checked against the file before use; anything
// out of place refuses the whole bank.
int OrbaBank::LoadBankBytes(const uint8_t* bytes, size_t size, const char* expectedName,
                            const char* accountName) {
  // The size is tested before the bytes are compared, and it also covers the fixed header reads
  // that follow.
  if (!bytes || size < kOrbaHeaderSize || std::memcmp(bytes, kMagic, sizeof kMagic) != 0) return 0;
  if (ReadU32(bytes + 20) != kOrbaVersion) return 0;
  const uint32_t nameOffset = ReadU32(bytes + 8), tableOffset = ReadU32(bytes + 12);
  const uint32_t firstAccount = ReadU32(bytes + 16);
  // The first account may start right at the table; the loop then does not run and the bank loads
  // with no accounts.
  if (tableOffset < kOrbaHeaderSize || tableOffset > size || firstAccount < kOrbaHeaderSize ||
      firstAccount > tableOffset)
    return 0;
  BankStringTable table;
  if (ReadU32(bytes + 24) != 0) {
    if (!Unpack(bytes + tableOffset, size - tableOffset, &table.bytes)) return 0;
  } else {
    table.bytes.assign(bytes + tableOffset, bytes + size);
  }
  table.left = table.bytes.size();
  const char* bankName = TableString(table.bytes, nameOffset);
  if (!bankName || (expectedName && !SameName(bankName, expectedName))) return 0;

  // Everything is loaded into this bank first, so a return of 0 further down leaves bank_ as it
  // was.
  OrbaBank fresh;
  fresh.NewBank();
  for (size_t at = firstAccount; at < tableOffset;) {
    if (tableOffset - at < kOrbaAccountHeaderSize) return 0;
    const uint8_t* h = bytes + at;
    const uint32_t blockSize = ReadU32(h);
    // Each account must move forward and stay before the string table.
    if (blockSize < kOrbaAccountHeaderSize || blockSize > tableOffset - at) return 0;
    const uint32_t accountNameAt = ReadU32(h + 4);
    const char* name = TableString(table.bytes, accountNameAt);
    if (!name) return 0;
    // The block's start is kept for the box positions, and at moves on before the tests below, so
    // that continue goes to the next block.
    const size_t start = at;
    at += blockSize;
    // Accounts not asked for are passed over without unpacking. If no account matches, the load
    // still returns 1 with an empty bank, so a caller has to ask HasAccount.
    if ((accountName && !SameName(name, accountName)) || blockSize == kOrbaAccountHeaderSize)
      continue;
    if (!table.Take(accountNameAt)) return 0;

    std::vector<uint8_t> body;
    const uint8_t* stored = h + kOrbaAccountHeaderSize;
    if (ReadU32(h + 24) != 0) {
      if (!Unpack(stored, blockSize - kOrbaAccountHeaderSize, &body)) return 0;
    } else {
      body.assign(stored, stored + (blockSize - kOrbaAccountHeaderSize));
    }
    if (!LoadAccount(&fresh, &table, name, h, start + kOrbaAccountHeaderSize, body)) return 0;
  }
  // The selection comes along: the last account loaded is the current one. Pointers into the
  // previous bank end here.
  bank_ = std::move(fresh.bank_);
  return 1;
}

// The loaded file is freed on return; the bank keeps its own copies of all it needs.
int OrbaBank::OpenBank(const char* path, const char* expectedName, const char* accountName) {
  int64_t length = -1;
  MemBlock file{File_LoadWhole(path, &length)};
  if (!file.p || length < 0) return 0;
  return LoadBankBytes(static_cast<const uint8_t*>(file.p), size_t(length), expectedName,
                       accountName);
}

int OrbaBank::SaveBank(const char* path, const char* bankName, int packAccounts, int audit) {
  if (!path) return 0;
  std::vector<uint8_t> bytes;
  // The whole image is built before any file is written, so a bank that cannot be saved leaves no
  // audit file either.
  if (!BuildBankBytes(bankName, packAccounts, &bytes)) return 0;
  if (audit) {
    // The spare bytes cover a path without an extension, where ".dmq" and the NUL add five.
    std::vector<char> auditPath(std::strlen(path) + 8);
    WriteAuditFile(File_ChangeExtension(path, auditPath.data(), "dmq"));
  }
  std::string hostPath = Files_ResolveWrite(path);
  // This alone decides the result; a failed audit dump is not reported.
  return !hostPath.empty() && Files_WriteAtomic(hostPath, bytes.data(), bytes.size());
}

std::string OrbaBank::AuditText() const {
  std::string text;
  char line[512];
  auto add = [&](const char* format, auto... args) {
    int n = std::snprintf(line, sizeof line, format, args...);
    // snprintf returns the length it needed without the NUL, so 511 characters fit in line and 512
    // do not. Longer text is formatted again into a buffer of the exact size.
    if (n >= int(sizeof line)) {
      std::vector<char> big(size_t(n) + 1);
      std::snprintf(big.data(), big.size(), format, args...);
      text += big.data();
    } else if (n > 0) {
      text += line;
    }
  };
  const size_t count = bank_ ? bank_->accounts.size() : 0;
  add("OrbaBank Audit File\n\n");
  add("Number of accounts: %i\n\n", int(count));
  for (size_t a = 0; a < count; ++a) {
    const OrbaAccount& account = bank_->accounts[a];
    add("Account:  \"%s\"\n{\n", account.name.c_str());
    for (const OrbaItem& item : account.items) {
      const char* name = item.name.c_str();
      switch (item.type) {
        case ORBA_ITEM_INT:
          add("   Item \"%s\" Integer:  %i (0x%08x)\n", name, item.intValue,
              unsigned(item.intValue));
          break;
        case ORBA_ITEM_DOUBLE:
          add("   Item \"%s\" Double:  %f\n", name, item.doubleValue);
          break;
        case ORBA_ITEM_STRING:
          add("   Item \"%s\" String:  \"%s\"\n", name, item.stringValue.c_str());
          break;
        default:
          add("   Item \"%s\" Uninitialized or Unknown\n", name);
      }
    }
    add("\n");
    for (const OrbaBox& box : account.boxes) {
      // Keys print as signed numbers, so 0xFFFFFFFE shows as #-2. Empty boxes are listed too,
      // although a saved bank leaves them out.
      if (box.named)
        add("   Safe-Deposit Box \"%s\" contains %i bytes\n", box.name.c_str(),
            int(box.data.size()));
      else
        add("   Safe-Deposit Box #%i contains %i bytes\n", int(box.key), int(box.data.size()));
    }
    add("}\n\n");
  }
  add("----------EOF----------\n");
  return text;
}

// Dumps the bank as it is in memory, which need not match the last saved file. Without a bank the
// dump shows zero accounts.
void OrbaBank::WriteAuditFile(const char* path) const {
  if (!path) return;
  std::string text = AuditText();
  std::string hostPath = Files_ResolveWrite(path);
  if (!hostPath.empty()) Files_WriteAtomic(hostPath, text.data(), text.size());
}
