// Weapon definition documents (weapons\*.vks) for the tests, the fuzz seeds and the demo data.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

using FixtureKeys = std::vector<std::pair<std::string, std::string>>;

// One weapon block: its name, its "ID" (no key when unset), its keys in order and, when
// damageBlock is set, a "DAMAGE" sub-block with its keys in order ("default" among them).
struct WeaponDesc {
  std::string name;
  std::optional<int> id;
  FixtureKeys keys;
  bool damageBlock = false;
  FixtureKeys damage;
};

// A weapon with an ID and keys; damage entries, when given, make the "DAMAGE" block.
WeaponDesc Fixture_Weapon(const std::string& name, int id, FixtureKeys keys = {}, FixtureKeys damage = {});
// The document: one block per weapon, in order.
std::string Fixture_WeaponVks(const std::vector<WeaponDesc>& weapons);
