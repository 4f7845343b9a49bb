#include "platform/linux/shared_pixels.h"

#include <sys/ipc.h>
#include <sys/shm.h>

namespace tovenix::platform::linux {

std::unique_ptr<SharedPixels> SharedPixels::make(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (id < 0) return nullptr;
  void* address = shmat(id, nullptr, 0);
  // Marked for removal at once: the segment goes with its last detach (ours or the server's), also if
  // we crash. Linux lets the server attach a segment so marked while we hold it.
  shmctl(id, IPC_RMID, nullptr);
  if (address == reinterpret_cast<void*>(-1)) return nullptr;
  return std::unique_ptr<SharedPixels>(new SharedPixels(id, static_cast<std::uint8_t*>(address), bytes));
}

SharedPixels::~SharedPixels() { shmdt(data_); }

}  // namespace tovenix::platform::linux
