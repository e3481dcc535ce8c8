#pragma once
// Qt Test cases that need the private MariaDB skip without it. A macro: QSKIP returns from the
// function it stands in, which must be the test function itself.

#include <QTest>

#include "../core/store_fixture.h"

#define ZEL_NEED_STORE()                                                             \
    do {                                                                             \
        if (zeltest::TestDbSocket().empty()) QSKIP("ZEL_TEST_DB_SOCKET is not set"); \
    } while (false)
