#pragma once
// Linked into a test program, this replaces its operator new and delete:
// while a Watch lives, every block given back is searched for the watched
// text in its 8-bit and its UTF-16 form. Blocks of the C library's malloc
// (Qt's strings) are not seen.
#include <string_view>

namespace secretwatch {

class Watch {
 public:
  // The texts must outlive the watch; one watch at a time.
  Watch(std::string_view text, std::u16string_view text16);
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  // How many blocks given back held either form.
  int Found() const;
};

}  // namespace secretwatch
