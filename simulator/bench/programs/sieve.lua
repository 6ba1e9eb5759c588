-- Sieve of Eratosthenes over 8000 numbers, repeated.
local SIZE, PASSES = 8000, 500
local flags = {}

local function sieve()
  local count = 0
  for i = 0, SIZE - 1 do flags[i] = 1 end
  for i = 2, SIZE - 1 do
    if flags[i] ~= 0 then
      count = count + 1
      for k = i + i, SIZE - 1, i do flags[k] = 0 end
    end
  end
  return count
end

local count = 0
for _ = 1, PASSES do count = sieve() end
io.write(count, " ", PASSES, " \n")
