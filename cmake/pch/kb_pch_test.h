// The test programs' shared headers: the library set plus GoogleTest (QTest stays out: its macros name each
// test's own build folder).
#pragma once
#ifdef __cplusplus
#include "kb_pch.h"

#include <gtest/gtest.h>
#endif
