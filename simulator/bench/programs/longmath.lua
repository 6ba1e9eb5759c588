-- 32-bit arithmetic: a linear congruential generator, sums, products,
-- shifts and division, each result taken modulo 2^32.
local ROUNDS, PASSES = 20000, 30
local M = 0xFFFFFFFF
local x, sum, product = 12345, 0, 1
for _ = 1, PASSES do
  for _ = 1, ROUNDS do
    x = (x * 1664525 + 1013904223) & M
    sum = (sum + (x >> 8)) & M
    product = ((product * (x | 1)) & M) ~ (sum // 7)
  end
end
sum = sum ~ product
io.write(sum & 0xFFFF, " ", sum >> 16, " \n")
