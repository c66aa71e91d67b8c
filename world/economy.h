// Resource accounts. Stand-in: the account record that units carry and the difficulty handicap;
// nothing steps the accounts yet.
#pragma once

struct ResourceHalf {
  float produced;
  float requested;
  float accepted;
  float shortage;
  float producedLast;
  float requestedLast;
};

struct ResourceAccount {
  ResourceHalf energy;
  ResourceHalf metal;
};

// What a player's received production, reclaimed metal and gifts are multiplied by: 0.5 for a
// computer player on easy, 0.7 on medium, else 1.
float Economy_GetHandicap(int player);
