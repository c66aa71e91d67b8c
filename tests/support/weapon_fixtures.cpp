/*
 * Turns weapon descriptions into VKS text, with the damage sub-block last in its weapon's block.
 */
#include "tests/support/weapon_fixtures.h"

#include "tests/support/vks_text.h"

WeaponDesc Fixture_Weapon(const std::string& name, int id, FixtureKeys keys, FixtureKeys damage) {
  // Braces evaluate left to right, so damage is tested for entries before it is moved from.
  WeaponDesc d{name, id, std::move(keys), !damage.empty(), std::move(damage)};
  return d;
}

std::string Fixture_WeaponVks(const std::vector<WeaponDesc>& weapons) {
  VksWriter w;
  for (const WeaponDesc& d : weapons) {
    w.Open(d.name);
    if (d.id) w.Set("ID", std::to_string(*d.id));
    for (const auto& [key, value] : d.keys) w.Set(key, value);
    if (d.damageBlock) {
      w.Open("DAMAGE");
      for (const auto& [key, value] : d.damage) w.Set(key, value);
      w.Close();
    }
    w.Close();
  }
  return w.Text();
}
