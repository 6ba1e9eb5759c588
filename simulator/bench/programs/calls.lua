-- Recursive Fibonacci: calls, parameters and returns.
local N, PASSES = 24, 12
local calls = 0

local function fib(n)
  calls = calls + 1
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end

local result = 0
for _ = 1, PASSES do result = fib(N) end
io.write(result, " ", calls & 0xFFFF, " \n")
