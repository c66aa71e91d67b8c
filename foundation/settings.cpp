#include "foundation/settings.h"

#include <cstring>

#include "platform/registry.h"

const char kSettingsKey[] = "Software\\Fenmoor Entertainment\\Kelvane";

int Settings_ReadBinary(const char* name, void* buffer, uint32_t size) {
  RegValue v;
  if (!RegStore().Read(REG_CURRENT_USER, kSettingsKey, name, &v)) return 0;
  std::memcpy(buffer, v.data.data(), v.data.size() < size ? v.data.size() : size);
  return 1;
}

int Settings_WriteBinary(const char* name, const void* buffer, uint32_t size) {
  RegValue v;
  v.type = REG_TYPE_BINARY;
  auto* p = static_cast<const uint8_t*>(buffer);
  v.data.assign(p, p + size);
  return RegStore().Write(REG_CURRENT_USER, kSettingsKey, name, v) ? 1 : 0;
}
