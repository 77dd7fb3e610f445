#!/usr/bin/env python3
"""A small computer player of your own for BrimVOLT, on Python's standard library alone.

    brimvolt-headless --bot 2:exec='python3 tools/example_bot/example_bot.py' ...

It reads the screen as the game tells it (docs/bot-protocol.md), follows its own cycle's head and
turns, when the way ahead is blocked, to the side with the longer free run.
"""
import random
import sys

WIDTH, HEIGHT = 640, 480
TRAILS = {1: 15, 2: 9, 3: 14, 4: 12}  # cycle -> trail colour; 15 is the walls' white too
LETHAL = set(TRAILS.values())
STEPS = {"up": (0, -1), "down": (0, 1), "left": (-1, 0), "right": (1, 0)}
TURNS = {"up": ("left", "right"), "down": ("left", "right"),
         "left": ("up", "down"), "right": ("up", "down")}


class Match:
    def __init__(self, seat, seed):
        self.seat = seat
        self.colour = TRAILS[seat]
        self.random = random.Random(seed)
        self.screen = bytearray(WIDTH * HEIGHT)
        self.head = None
        self.heading = "down" if seat >= 3 else "up"
        self.speed = 1
        self.fresh = []

    def deadly(self, x, y):
        if not (0 <= x < WIDTH and 0 <= y < HEIGHT):
            return True
        return self.screen[y * WIDTH + x] in LETHAL

    def run(self, heading, limit=40):
        """Free pixels straight on from the head in `heading`, up to `limit`."""
        dx, dy = STEPS[heading]
        x, y = self.head
        for n in range(limit):
            x, y = x + dx * self.speed, y + dy * self.speed
            if self.deadly(x, y):
                return n
        return limit

    def pixel(self, x, y, colour):
        was = self.screen[y * WIDTH + x]
        self.screen[y * WIDTH + x] = colour
        if colour == self.colour and was not in LETHAL and y > 18:
            self.fresh.append((x, y))

    def tick(self):
        """After a tick's pixels: where the head went, and what to press."""
        fresh, self.fresh = self.fresh, []
        if len(fresh) > 4:  # the wipe redrew the walls: the head went straight on, unseen
            if self.head:
                dx, dy = STEPS[self.heading]
                self.head = (self.head[0] + dx * self.speed, self.head[1] + dy * self.speed)
            return "none"
        if not fresh:
            return "none"  # crashed, or not drawn yet
        x, y = fresh[-1]
        if self.head:
            dx, dy = x - self.head[0], y - self.head[1]
            if dx or dy:
                self.heading = (("right" if dx > 0 else "left") if abs(dx) >= abs(dy)
                                else ("down" if dy > 0 else "up"))
                self.speed = max(abs(dx), abs(dy))
        self.head = (x, y)
        # Its key may wait a tick or two behind the others': it looks a few pixels further.
        if self.run(self.heading) > 4:
            return "none"
        left, right = TURNS[self.heading]
        a, b = self.run(left, 200), self.run(right, 200)
        if a == b:
            return self.random.choice((left, right))
        return left if a > b else right


def main():
    match = None
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "match":
            match = Match(int(words[2]), int(words[3]))
        elif words[0] == "px" and match:
            match.pixel(int(words[1]), int(words[2]), int(words[3]))
        elif words[0] == "go":
            print(match.tick() if match else "none", flush=True)
        elif words[0] == "end":
            match = None


if __name__ == "__main__":
    main()
