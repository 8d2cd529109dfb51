// Names parameterised test cases after their `name` member.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace telgeo::testing {

struct CaseName {
  template <typename Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& tested) const {
    return tested.param.name;
  }
};

}  // namespace telgeo::testing
