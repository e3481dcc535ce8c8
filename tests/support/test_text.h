#pragma once
// Small helpers the store and window tests share.

#include <cstdlib>
#include <string>
#include <string_view>

#include "codec/cp932.h"
#include "core/store/tdm1.h"

namespace zeltest {

// The value of environment variable name, "" when it is not set (the test servers' names).
inline std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Shift_JIS bytes of a text written in the test as UTF-16.
inline std::string Sjis(std::u16string_view text) { return cp932::FromUtf16(text); }

// The first field of the first row of sql on the main connection, "<none>" without a row.
inline std::string Scalar(zel::TDM1& dm, const std::string& sql) {
    dm.OpenSql(sql);
    std::string v = dm.SQLQuery2().Eof() ? "<none>" : dm.SQLQuery2().Field(0);
    dm.ReleaseSql();
    return v;
}

}  // namespace zeltest
