// The one exception type the engine raises; callers in the frame step catch it
// and abandon the step, as they do with any other failure.
#pragma once
#include <stdexcept>
#include <string>

class OrvaneError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
