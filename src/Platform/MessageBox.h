#pragma once
// A message box for a program without a screen: the text goes to stderr as one line.

namespace platform {

class MessageBox {
public:
    static void Show(const char* text);
};

}  // namespace platform
