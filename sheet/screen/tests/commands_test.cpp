#include "sheet/screen/tests/screenfixture.h"
