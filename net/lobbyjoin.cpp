#include "net/lobbyjoin.h"

void Net_CheckTimeouts() {}
