-- Bubble sort of 300 pseudo-random words (signed 16-bit), repeated.
local COUNT, PASSES = 300, 60
local values = {}

local function fill(seed)
  for i = 0, COUNT - 1 do
    seed = (seed * 25173 + 13849) & 0xFFFF
    values[i] = seed >= 0x8000 and seed - 0x10000 or seed
  end
end

local function sort()
  for i = 0, COUNT - 2 do
    for j = 0, COUNT - 2 - i do
      if values[j] > values[j + 1] then
        values[j], values[j + 1] = values[j + 1], values[j]
      end
    end
  end
end

for pass = 0, PASSES - 1 do
  fill(pass)
  sort()
end
local sum = 0
for i = 0, COUNT - 1 do sum = (sum * 31 + (values[i] & 0xFFFF)) & 0xFFFF end
io.write(sum, " ", PASSES, " \n")
