#pragma once
// Message boxes, as the rest of the program sees them. The GUI shows them with QMessageBox, the
// command line prints them, the tests record them.

#include <string>
#include <string_view>

namespace vexo::platform {

enum class Icon { None, Error, Warning, Information, Question };

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };

enum class Answer { Ok, Cancel, Yes, No, Retry };

// Whether the message box belongs to the active window or stands on its own. Only the few messages
// that can appear while no window is usable (temporary file trouble, memory exhaustion) are
// unowned; the GUI gives them no parent.
enum class Owner { Window, None };

class Prompt {
  public:
    virtual ~Prompt() = default;

    // An empty caption means the program's title.
    virtual void show(std::string_view text, Icon icon, std::string_view caption = {},
                      Owner owner = Owner::Window) = 0;
    virtual Answer ask(std::string_view text, Buttons buttons, Icon icon,
                       std::string_view caption = {}) = 0;

    // Long work shows the wait cursor through this; the default does nothing.
    virtual void setBusy(bool /*busy*/) {}
};

// Shows the wait cursor for as long as it lives.
class BusyCursor {
  public:
    explicit BusyCursor(Prompt& prompt) : prompt_(prompt) { prompt_.setBusy(true); }
    ~BusyCursor() { prompt_.setBusy(false); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

  private:
    Prompt& prompt_;
};

} // namespace vexo::platform
