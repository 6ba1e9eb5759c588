-- CRC-16/CCITT, bit by bit, over a 1024-byte buffer, repeated.
local LENGTH, PASSES = 1024, 600
local data = {}

local function crc16(p, n)
  local crc = 0xFFFF
  for j = 0, n - 1 do
    crc = crc ~ (p[j] << 8)
    for _ = 0, 7 do
      if crc & 0x8000 ~= 0 then
        crc = ((crc << 1) ~ 0x1021) & 0xFFFF
      else
        crc = (crc << 1) & 0xFFFF
      end
    end
  end
  return crc
end

for i = 0, LENGTH - 1 do data[i] = (i * 7 + 3) & 0xFF end
local crc = 0
for _ = 1, PASSES do crc = crc16(data, LENGTH) end
io.write(crc, " ", PASSES, " \n")
