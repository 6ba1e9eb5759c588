// The loader's line to the module: the few things the bootloader protocol
// does with a port. SerialLink runs it over a CSerial; tests put their own
// behind it where a pseudo-terminal cannot help (the DTR line).
#pragma once

#include <cstdint>

namespace quarlet {

class CSerial;

class LoaderLink {
 public:
  virtual ~LoaderLink() = default;

  virtual int AdapterKind() = 0;
  virtual uint32_t LinkTimeoutMs() = 0;
  virtual bool Purge() = 0;  // drop what waits in both directions
  virtual bool Flush() = 0;  // wait until everything written went out
  virtual bool SetDtr(bool raised) = 0;
  virtual bool Write(const uint8_t* data, uint32_t size) = 0;
  // True when the read ended without error; *got says how many bytes came.
  virtual bool Read(uint8_t* buffer, uint32_t size, uint32_t* got, uint32_t timeoutMs) = 0;
  virtual bool SetSpeed(uint32_t baud) = 0;  // 8 data bits, no parity, one stop bit
  virtual void Pause(uint32_t ms);
};

class SerialLink : public LoaderLink {
 public:
  explicit SerialLink(CSerial& serial) : m_serial(serial) {}

  int AdapterKind() override;
  uint32_t LinkTimeoutMs() override;
  bool Purge() override;
  bool Flush() override;
  bool SetDtr(bool raised) override;
  bool Write(const uint8_t* data, uint32_t size) override;
  bool Read(uint8_t* buffer, uint32_t size, uint32_t* got, uint32_t timeoutMs) override;
  bool SetSpeed(uint32_t baud) override;

 private:
  CSerial& m_serial;
};

}  // namespace quarlet
