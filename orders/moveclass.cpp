#include "orders/moveclass.h"

void MoveClass_RefreshRect(int, int, int, int) {}
