/*
 * Passes the protocol's port operations on to a CSerial and turns its error codes, where 0 means
 * success, into true or false.
 */
#include "loader/loader_link.h"

#include <chrono>
#include <thread>

#include "loader/serial.h"

namespace quarlet {

void LoaderLink::Pause(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int SerialLink::AdapterKind() { return m_serial.AdapterKind(); }

uint32_t SerialLink::LinkTimeoutMs() { return m_serial.ReadTimeoutMs(); }

bool SerialLink::Purge() { return m_serial.Purge() == 0; }

bool SerialLink::Flush() { return m_serial.Drain() == 0; }

bool SerialLink::SetDtr(bool raised) { return m_serial.SetDtr(raised) == 0; }

bool SerialLink::Write(const uint8_t* data, uint32_t size) {
  // The write has no time limit of its own. The count is compared as well, so a write that ended
  // short counts as failed.
  uint32_t written = 0;
  return m_serial.Write(data, size, &written, kSerialInfinite) == 0 && written == size;
}

bool SerialLink::Read(uint8_t* buffer, uint32_t size, uint32_t* got, uint32_t timeoutMs) {
  return m_serial.Read(buffer, size, got, timeoutMs) == 0;
}

bool SerialLink::SetSpeed(uint32_t baud) {
  return m_serial.Configure(baud, 8, kNoParity, kOneStopBit) == 0;
}

}  // namespace quarlet
