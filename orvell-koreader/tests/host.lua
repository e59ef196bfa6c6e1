-- A host of orvell-koreader that loads it as KOReader does: LuaJIT's ffi,
-- the eight prototypes declared with ffi.cdef, the library opened with
-- ffi.load, every call from the one thread Lua runs on. It takes commands
-- on standard input, one a line, and answers each with one line on
-- standard output; the lines are those of tests/host.c.
--
--   luajit host.lua LIBRARY

local ffi = require("ffi")
local bit = require("bit")

ffi.cdef([[
int32_t orvell_ko_init(void);
int32_t orvell_ko_width(void);
int32_t orvell_ko_height(void);
int32_t orvell_ko_update(const uint16_t *pixels, uint32_t length, uint32_t x, uint32_t y,
                         uint32_t w, uint32_t h, int32_t flag);
int32_t orvell_ko_wait(uint32_t marker);
uint32_t orvell_ko_signals(void);
int32_t orvell_ko_resume(void);
void orvell_ko_close(void);

int getpid(void);
int getppid(void);
]])

local ko = ffi.load(assert(arg[1], "usage: luajit host.lua LIBRARY"))
io.stdout:setvbuf("line")

local frame, frame_len = nil, 0

-- Room for n pixels, one more so that an odd address still has n.
local function ensure(n)
    if n > frame_len then
        frame = ffi.new("uint16_t[?]", n + 1)
        frame_len = n
    end
end

-- The known frame of a seed (the tests compute the same numbers).
local function fill(seed, w, h)
    local band = bit.band
    for y = 0, h - 1 do
        local row, base = y * w, y * 1409 + seed * 7919
        for x = 0, w - 1 do
            frame[row + x] = band(base + x * 3, 0xFFFF)
        end
    end
end

local function numbers(line)
    local out = {}
    for v in line:gmatch("%S+") do
        out[#out + 1] = tonumber(v) or v
    end
    return out
end

while true do
    local line, err = io.read("*l")
    if not line then
        io.stderr:write("host: stdin: " .. (err or "end of input") .. "\n")
        os.exit(3)
    end
    local a = numbers(line)
    local word = a[1]
    if word == "pid" then
        print(("pid %d %d"):format(ffi.C.getpid(), ffi.C.getppid()))
    elseif word == "init" then
        print("init " .. ko.orvell_ko_init())
    elseif word == "resume" then
        print("resume " .. ko.orvell_ko_resume())
    elseif word == "close" then
        ko.orvell_ko_close()
        print("close")
    elseif word == "size" then
        print(("size %d %d"):format(ko.orvell_ko_width(), ko.orvell_ko_height()))
    elseif word == "draw" then
        local seed, flag, x, y, w, h = a[2], a[3], a[4], a[5], a[6], a[7]
        local width, height = ko.orvell_ko_width(), ko.orvell_ko_height()
        local n = width * height
        ensure(math.max(n, 1))
        fill(seed, width, height)
        print("update " .. ko.orvell_ko_update(frame, n, x, y, w, h, flag))
    elseif word == "raw" then
        local length, x, y, w, h, flag, ptr = a[2], a[3], a[4], a[5], a[6], a[7], a[8]
        ensure(math.max(length, 1))
        local p = frame
        if ptr == "null" then
            p = nil
        elseif ptr == "odd" then
            p = ffi.cast("const uint16_t *", ffi.cast("const uint8_t *", frame) + 1)
        end
        print("update " .. ko.orvell_ko_update(p, length, x, y, w, h, flag))
    elseif word == "wait" then
        print("wait " .. ko.orvell_ko_wait(a[2]))
    elseif word == "signals" then
        print("signals " .. tonumber(ko.orvell_ko_signals()))
    elseif word == "echo" then
        print("echo " .. tostring(a[2]))
    elseif word == "quit" then
        os.exit(0)
    else
        print("unknown " .. line)
    end
end
