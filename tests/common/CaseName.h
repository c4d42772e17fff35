#ifndef QUILLFEN_TESTS_COMMON_CASENAME_H
#define QUILLFEN_TESTS_COMMON_CASENAME_H

#include <cctype>
#include <string>

#include <gtest/gtest.h>

// A parameterised test's name from its case's `name`, in the letters and digits GoogleTest
// takes (everything else becomes '_').
struct CaseName {
    template <typename Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
        std::string name;
        for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    }
};

#endif
