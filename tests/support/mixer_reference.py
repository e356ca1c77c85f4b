# An independent model of the software mixer: every playing buffer added at the output rate (directly or by linear
# interpolation), the peak limiter, and the 16-bit or float output. Single-precision steps are rounded through
# struct, so that the model computes as a float program does.
import json
import struct
import sys


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def main(path):
    case = json.load(open(path))
    rate, is_float = case['rate'], case['float']
    release = rate // 2
    table = [-32768 + 257 * i for i in range(256)]

    buffers = []
    for b in case['buffers']:
        data, ch, bits = bytes(b['data']), b['channels'], b['bits']
        size, align = bits // 8, ch * bits // 8

        def read(o, data=data, bits=bits):
            if bits == 8:
                return table[data[o]]
            if bits == 16:
                return struct.unpack_from('<h', data, o)[0]
            v = data[o + 1] | (data[o + 2] << 8)
            return v - 65536 if v >= 32768 else v

        frames = []
        for i in range(len(data) // align):
            left = read(i * align)
            frames.append((left, left if ch == 1 else read(i * align + size)))
        buffers.append(dict(b, frames=frames, base=0, fine=0.0, resampling=False, playing=True))

    active, gain, counter = False, 1.0, 0
    out = []
    for n in case['periods']:
        entries = [[0.0, 0.0] if is_float else [0, 0] for _ in range(n)]
        # The most recently started buffer is met first.
        for b in reversed(buffers):
            if not b['playing']:
                continue
            first = 0
            while b['delay'] > 0 and first < n:
                b['delay'] -= 1
                first += 1
            if first == n:
                continue
            v, p = f32(b['gain']), f32(b['pan'])
            gl = gr = v
            if p > 0:
                gl = f32(v * f32(1 - p))
            if p < 0:
                gr = f32(v * f32(1 + p))
            if is_float:
                gl, gr = f32(gl / 32768), f32(gr / 32768)
            scaled = v != 1.0 or p != 0.0 or is_float

            def add(k, left, right):
                e = entries[k]
                if is_float:
                    e[0] = f32(e[0] + f32(f32(left) * gl))
                    e[1] = f32(e[1] + f32(f32(right) * gr))
                elif scaled:
                    e[0] += int(left * gl)
                    e[1] += int(right * gr)
                else:
                    e[0] += int(left)
                    e[1] += int(right)

            src, length, loop = b['frames'], len(b['frames']), b['loop']
            if not b['resampling'] and b['rate'] != rate:
                b['resampling'], b['fine'] = True, float(b['base'])
            pos, ended = b['base'], False
            if not b['resampling']:
                for k in range(first, n):
                    add(k, *src[pos])
                    pos += 1
                    if pos >= length:
                        if not loop:
                            ended = True
                            break
                        pos = 0
                frac = 0.0
            else:
                step = (b['frequency'] if b['frequency'] > 0 else b['rate']) / rate
                frac = b['fine'] - b['base']

                def after(at):
                    if at + 1 < length:
                        return src[at + 1]
                    return src[0] if loop else (0, 0)

                cur, nxt = src[pos], after(pos)
                for k in range(first, n):
                    add(k, cur[0] + (nxt[0] - cur[0]) * frac, cur[1] + (nxt[1] - cur[1]) * frac)
                    frac += step
                    while frac >= 1:
                        frac -= 1
                        pos += 1
                        if pos >= length:
                            if not loop:
                                ended = True
                                break
                            pos = 0
                        cur, nxt = nxt, after(pos)
                    if ended:
                        break
            if ended:
                b['playing'] = False
            else:
                b['base'], b['fine'] = pos, pos + frac

        upper, lower = (1.0, -1.0) if is_float else (32767, -32768)
        for e in entries:
            g = f32(f32(f32(f32(1 - gain) * counter) / release) + gain) if active else 1.0

            def times(value, g):
                x = f32(value * g)
                return x if is_float else int(x)

            for side in (0, 1):
                x = times(e[side], g)
                if x > upper or x < lower:
                    gain = f32(f32(upper if x > upper else lower) / f32(e[side]))
                    active, counter, g = True, 0, gain
            if not active:
                continue
            e[0], e[1] = times(e[0], g), times(e[1], g)
            counter += 1
            if counter >= release:
                active, counter = False, 0
        for e in entries:
            for side in (0, 1):
                out.append(struct.unpack('<I', struct.pack('<f', e[side]))[0] if is_float else e[side])
    print(' '.join(map(str, out)))


main(sys.argv[1])
