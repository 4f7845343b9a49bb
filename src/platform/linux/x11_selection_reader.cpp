#include "platform/linux/x11_selection_reader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/linux/x11_connection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tovenix::platform::linux {
namespace {

using Clock = std::chrono::steady_clock;
using Limit = X11SelectionReader::Limit;

constexpr const char* kBusy = "the clipboard's owner did not answer in time";
constexpr const char* kStalled = "the clipboard's owner stopped sending part-way";
constexpr const char* kTooLong = "the clipboard's content took too long to arrive";
constexpr const char* kTooLarge = "the clipboard's content is larger than the program reads";
constexpr const char* kUnreadable = "the clipboard's answer could not be read";
constexpr const char* kNoDisplay = "the clipboard needs a display";
constexpr const char* kCancelled = "the clipboard read was cancelled";
// A property's whole value in one request: its length in 32-bit units, the most the protocol allows.
constexpr long kWholeProperty = 0x1FFFFFFF;

enum class Waited { Event, TimedOut, Cancelled };

// One read: a connection, a window whose property receives the answer, and the atoms it needs.
struct Session {
  std::unique_ptr<X11Connection> connection;
  ::Display* display = nullptr;
  Window window = 0;
  Atom clipboard = 0, property = 0, incr = 0;
  int wake_fd = -1;

  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() {
    if (window) XDestroyWindow(display, window);
  }
};

Result<std::unique_ptr<Session>> open_session(int wake_fd) {
  auto session = std::make_unique<Session>();
  session->connection = X11Connection::open();
  if (!session->connection) return fail(kNoDisplay);
  session->display = session->connection->get();
  session->wake_fd = wake_fd;
  // The owner's parts are announced as property changes: the window listens for them before it asks.
  XSetWindowAttributes attributes{};
  attributes.event_mask = PropertyChangeMask;
  session->window = XCreateWindow(session->display, session->connection->root(), 0, 0, 1, 1, 0, CopyFromParent,
                                  InputOnly, CopyFromParent, CWEventMask, &attributes);
  char clipboard[] = "CLIPBOARD", property[] = "TOVENIX_CLIPBOARD_READ", incr[] = "INCR";
  char* names[] = {clipboard, property, incr};
  Atom atoms[3] = {};
  if (!session->window || !XInternAtoms(session->display, names, 3, False, atoms)) return fail(kUnreadable);
  session->clipboard = atoms[0];
  session->property = atoms[1];
  session->incr = atoms[2];
  return session;
}

// Waits for the next event `wanted` accepts, until `deadline`; the others are dropped.
template <class Wanted>
Waited wait_for(Session& s, Clock::time_point deadline, Wanted wanted, XEvent& event) {
  for (;;) {
    while (XPending(s.display) > 0) {
      XNextEvent(s.display, &event);
      if (wanted(event)) return Waited::Event;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return Waited::TimedOut;
    pollfd fds[2] = {{ConnectionNumber(s.display), POLLIN, 0}, {s.wake_fd, POLLIN, 0}};
    const int ready = ::poll(fds, 2, static_cast<int>(std::min<long long>(left, INT_MAX)));
    if (ready < 0 && errno != EINTR) return Waited::TimedOut;
    if (fds[1].revents & POLLIN) return Waited::Cancelled;
  }
}

// What a property held, its items appended to a buffer.
struct PropertyHead {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
};

// Xlib hands items of 16 and 32 bits as shorts and longs; they are packed to their own width.
template <class Wide, class Narrow>
void append_packed(const unsigned char* data, unsigned long items, std::string& out) {
  const auto* wide = reinterpret_cast<const Wide*>(data);
  const std::size_t at = out.size();
  out.resize(at + items * sizeof(Narrow));
  for (unsigned long i = 0; i < items; ++i) {
    const auto narrow = static_cast<Narrow>(wide[i]);
    std::memcpy(out.data() + at + i * sizeof(Narrow), &narrow, sizeof(Narrow));
  }
}

// Reads a property of the window whole and deletes it: for an owner sending in parts, the deletion
// asks for the next part.
std::optional<PropertyHead> take_property(Session& s, Atom name, std::string& out) {
  PropertyHead head;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(s.display, s.window, name, 0, kWholeProperty, True, AnyPropertyType,
                                        &head.type, &head.format, &head.items, &after, &data);
  if (status != Success) return std::nullopt;
  const std::unique_ptr<unsigned char, int (*)(void*)> owned(data, XFree);
  if (after != 0) return std::nullopt;
  if (!data || head.items == 0) return head;
  if (head.format == 8) {
    out.append(reinterpret_cast<const char*>(data), head.items);
  } else if (head.format == 16) {
    append_packed<short, std::uint16_t>(data, head.items, out);
  } else if (head.format == 32) {
    append_packed<long, std::uint32_t>(data, head.items, out);
  }
  return head;
}

struct Answer {
  Atom type = None;
  int format = 0;
  std::string bytes;
};

// The parts of an incremental transfer, each within `limit` of the one before, until the empty part.
Result<Answer> take_parts(Session& s, Atom property, Limit limit, std::size_t announced) {
  Answer answer;
  answer.bytes.reserve(std::min(announced, X11SelectionReader::kLargestTransfer));
  const auto cap = Clock::now() + X11SelectionReader::kLongestTransfer;
  const auto new_part = [&](const XEvent& e) {
    return e.type == PropertyNotify && e.xproperty.window == s.window && e.xproperty.atom == property &&
           e.xproperty.state == PropertyNewValue;
  };
  for (;;) {
    XEvent event;
    const Waited waited = wait_for(s, std::min(Clock::now() + limit, cap), new_part, event);
    if (waited == Waited::Cancelled) return fail(kCancelled);
    if (waited == Waited::TimedOut) return fail(Clock::now() >= cap ? kTooLong : kStalled);
    auto head = take_property(s, property, answer.bytes);
    if (!head) return fail(kUnreadable);
    if (head->items == 0) return answer;
    answer.type = head->type;
    answer.format = head->format;
    if (answer.bytes.size() > X11SelectionReader::kLargestTransfer) return fail(kTooLarge);
  }
}

// Asks the owner for `target`; none when nobody owns the clipboard or the owner refuses the target.
Result<std::optional<Answer>> ask_owner(Session& s, Atom target, Limit limit) {
  XConvertSelection(s.display, s.clipboard, target, s.property, s.window, CurrentTime);
  XFlush(s.display);
  XEvent event;
  const auto answered = [&](const XEvent& e) {
    return e.type == SelectionNotify && e.xselection.requestor == s.window && e.xselection.selection == s.clipboard;
  };
  const Waited waited = wait_for(s, Clock::now() + limit, answered, event);
  if (waited == Waited::Cancelled) return fail(kCancelled);
  if (waited == Waited::TimedOut) return fail(kBusy);
  const Atom property = event.xselection.property;
  if (property == None) return std::nullopt;
  Answer answer;
  auto head = take_property(s, property, answer.bytes);
  if (!head) return fail(kUnreadable);
  if (head->type == None) return std::nullopt;
  if (head->type != s.incr) return Answer{head->type, head->format, std::move(answer.bytes)};
  // The INCR property's value is a lower bound on the size; taking it (deleting it) starts the parts.
  std::uint32_t announced = 0;
  if (answer.bytes.size() >= sizeof announced) std::memcpy(&announced, answer.bytes.data(), sizeof announced);
  auto parts = take_parts(s, property, limit, announced);
  if (!parts) return fail(parts.error());
  return std::move(*parts);
}

std::vector<std::string> atom_names(Session& s, const std::string& packed) {
  std::vector<Atom> atoms(packed.size() / sizeof(std::uint32_t));
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    std::uint32_t atom = 0;
    std::memcpy(&atom, packed.data() + i * sizeof atom, sizeof atom);
    atoms[i] = atom;
  }
  std::vector<std::string> names;
  // One request for all; an owner that lists an atom that does not exist makes it fail, and then each
  // is asked on its own and the unknown one left out.
  std::vector<char*> found(atoms.size(), nullptr);
  const bool all = !atoms.empty() && XGetAtomNames(s.display, atoms.data(), static_cast<int>(atoms.size()), found.data());
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    char* name = all ? found[i] : (atoms[i] != None ? XGetAtomName(s.display, atoms[i]) : nullptr);
    if (name) names.emplace_back(name);
    if (name) XFree(name);
  }
  return names;
}

}  // namespace

X11SelectionReader::X11SelectionReader() : wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

X11SelectionReader::~X11SelectionReader() {
  cancel();
  std::unique_lock lock(mutex_);
  left_.wait(lock, [this] { return inside_ == 0; });
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

void X11SelectionReader::cancel() {
  std::lock_guard lock(mutex_);
  if (cancelled_) return;
  cancelled_ = true;
  const std::uint64_t one = 1;
  if (wake_fd_ >= 0) (void)!::write(wake_fd_, &one, sizeof one);
}

bool X11SelectionReader::enter() {
  std::lock_guard lock(mutex_);
  if (cancelled_) return false;
  ++inside_;
  return true;
}

void X11SelectionReader::leave() {
  std::lock_guard lock(mutex_);
  --inside_;
  left_.notify_all();
}

Result<std::optional<std::string>> X11SelectionReader::read(std::string_view target, Limit limit) {
  if (!enter()) return fail(kCancelled);
  Result<std::optional<std::string>> result = std::nullopt;
  if (auto session = open_session(wake_fd_); !session) {
    result = fail(session.error());
  } else {
    const Atom atom = XInternAtom((*session)->display, std::string(target).c_str(), False);
    auto answer = ask_owner(**session, atom, limit);
    if (!answer) {
      result = fail(answer.error());
    } else if (*answer) {
      result = std::move((*answer)->bytes);
    }
  }
  leave();
  return result;
}

Result<std::vector<std::string>> X11SelectionReader::read_targets(Limit limit) {
  if (!enter()) return fail(kCancelled);
  Result<std::vector<std::string>> result = std::vector<std::string>{};
  if (auto session = open_session(wake_fd_); !session) {
    result = fail(session.error());
  } else {
    const Atom targets = XInternAtom((*session)->display, "TARGETS", False);
    auto answer = ask_owner(**session, targets, limit);
    if (!answer) {
      result = fail(answer.error());
    } else if (*answer && (*answer)->format == 32) {
      result = atom_names(**session, (*answer)->bytes);
    }
  }
  leave();
  return result;
}

}  // namespace tovenix::platform::linux
