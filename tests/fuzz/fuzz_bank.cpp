// Feeds arbitrary bytes to the bank reader: a bank is either refused or loaded. A loaded bank
// saves and loads again; from then on saving and loading give the same bytes each time.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/bank.h"
#include "tests/support/bank_fixtures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  OrbaBank bank;
  if (!bank.LoadBankBytes(data, size, nullptr, size % 2 ? "Units" : nullptr)) return 0;
  if (bank.Data()->accounts.empty()) return 0;
  std::vector<uint8_t> first, second, third;
  OrbaBank again, last;
  if (!bank.BuildBankBytes("Fuzz", 1, &first) ||
      !again.LoadBankBytes(first.data(), first.size(), "Fuzz", nullptr))
    std::abort();
  // Accounts that held only empty boxes are written without a body and do not come back.
  if (again.Data()->accounts.empty()) return 0;
  if (!again.BuildBankBytes("Fuzz", 1, &second) ||
      !last.LoadBankBytes(second.data(), second.size(), "Fuzz", nullptr) ||
      !last.BuildBankBytes("Fuzz", 1, &third) || second != third)
    std::abort();
  return 0;
}

extern "C" size_t KelvaneFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  OrbaBank bank;
  BankFillSample(&bank);
  for (int pack : {0, 1}) {
    std::vector<uint8_t> bytes;
    bank.BuildBankBytes("Save", pack, &bytes);
    seeds->push_back(bytes);
  }
  return seeds->size();
}
