# SPDX-License-Identifier: GPL-3.0-or-later
"""Made-up diary entries of 3-10 sentences where the feeling comes from what
happened (a loss, an exam passed, a row, a scare, a surprise) and is mostly
not named: plain sentences about the day, one or two events that decide it,
what the writer did afterwards; some days start one way and end the other,
some say it with irony or understatement. Written in British or American
spelling, with capitals and full stops or in lower case without punctuation.
Every building block below was written for this generator. Built from a seed,
so a seed always makes the same entries. Standard library only."""
from __future__ import annotations

import random
import re

# sadness, joy, love, anger, fear, surprise (twins.EMOTION_LABELS order)
SAD, JOY, LOVE, ANGER, FEAR, SURPRISE = range(6)
NEGATIVE, POSITIVE = 0, 1

NAMES = ["Sam", "Alex", "Jo", "Priya", "Tom", "Maya", "Ben", "Chloe", "Dan", "Aisha", "Liam", "Rosie", "Kenji",
         "Hannah", "Marcus", "Zoe", "Owen", "Fatima", "Jack", "Nina", "Ravi", "Grace", "Luca", "Ellie", "Omar",
         "Beth", "Carlos", "Ivy", "Theo", "Sophie", "Kwame", "Molly", "Ade", "Lily", "Sean", "Erin"]
FAMILY = ["Mum", "Dad", "my sister", "my brother", "Gran", "Grandad", "my aunt", "my uncle", "my cousin",
          "my son", "my daughter", "my wife", "my husband", "my partner", "my nan", "Grandma", "my stepdad"]
PETS = ["the dog", "our cat", "my old dog", "the rabbit", "our collie", "my cat", "the puppy", "our old spaniel"]
PET_NAMES = ["Biscuit", "Pepper", "Milo", "Luna", "Rufus", "Daisy", "Ziggy", "Bramble", "Otis", "Poppy", "Scout"]
PLACES = ["the park", "town", "the beach", "the shops", "the library", "the market", "the canal", "the high street",
          "the gym", "the station", "work", "the office", "campus", "the allotment", "the woods"]
FOODS = ["pasta", "a curry", "soup", "toast", "leftovers", "a stir fry", "fish and chips", "a sandwich",
         "noodles", "pizza", "beans on toast", "a salad", "tacos", "an omelette"]
TIMES = ["this morning", "this afternoon", "tonight", "at lunch", "after work", "just now", "earlier",
         "around six", "first thing", "on the way home", "before dinner", "at about ten"]

# Plain sentences about an ordinary day; they carry no feeling.
PLAIN = [
    "Went to {place} {time}.", "Had {food} for dinner.", "The bus was late again.", "It rained on and off all day.",
    "Did two loads of washing.", "Answered emails until lunch.", "{name} came round for a cup of tea.",
    "Walked {pet} twice.", "The heating clicked on at six like always.", "Took the bins out.",
    "Spent an hour on the phone to the insurance people.", "Picked up a prescription for {family}.",
    "Cleaned the bathroom.", "Read a few chapters before bed.", "Watched the news while the kettle boiled.",
    "Caught the 8:15 as usual.", "Met {name} at {place}.", "Changed the sheets.", "Paid the gas bill.",
    "The printer jammed twice.", "Dropped the car off for its MOT.", "Made a shopping list and forgot it.",
    "Cooked {food}.", "Spent the afternoon sorting paperwork.", "It was cold enough for a coat.",
    "Had a team meeting at ten.", "Phoned {family} for a bit.", "Went for a run before breakfast.",
    "Fixed the dripping tap.", "Stayed in and did the ironing.", "Took the train into town.",
    "Mowed the lawn.", "Swapped shifts with {name}.", "The wifi kept dropping out.",
    "Got a haircut.", "Watered the plants.", "Did the big shop.", "Had a long bath.", "Wrote some notes for tomorrow.",
    "The lift at work was broken again.", "Ordered a new phone case.", "Worked from home.",
]

# Sentences about what happened that decides the day, by feeling. Most name
# no feeling: the event carries it.
EVENTS = {
    SAD: [
        "{family} died early this morning.", "We buried {family} today.", "The funeral was at two.",
        "Had to have {petname} put down.", "{petname} didn't wake up this morning.", "The vet said there was nothing more to do for {petname}.",
        "{name} and I split up.", "{name} packed the last of their things and left.", "She said she doesn't want to be with me anymore.",
        "I didn't get into the course.", "The rejection letter came in the post.", "I failed the exam, missed it by four marks.",
        "Didn't get the job, they went with someone internal.", "The baby scan showed no heartbeat.",
        "{family} is moving to the other side of the world.", "Found out the cancer is back.",
        "Sorted through {family}'s things at the house.", "It would have been {family}'s birthday today.",
        "Nobody came to my birthday drinks except {name}, and they left early.", "Lost my job today, the whole team let go.",
        "Our offer on the house fell through.", "{family}'s memory is getting worse, they didn't know who I was.",
        "My best friend stopped answering my messages months ago and today I saw why.", "The old family home was sold today.",
        "Cleared out my desk for the last time.", "Came home to an empty flat again.", "Spent the whole weekend without speaking to anyone.",
        "Gave away the cot we never used.", "Visited the grave, first time since the funeral.",
        "The hospice rang at four.", "My grandad's watch stopped and I can't bear to get it fixed.",
        "Got my grades back and they're the worst I've ever had.", "We lost the final.", "The adoption fell through.",
        "Found the last voicemail {family} left me and played it three times.", "Had to tell the kids we're getting divorced.",
    ],
    JOY: [
        "I passed!", "Got my results, top marks in everything.", "Passed my driving test first time.",
        "They offered me the job.", "Got the promotion.", "Finished the marathon.", "The viva went well and they passed me with minor corrections.",
        "The scan came back clear.", "We got the keys to our first house.", "Our band played its first gig and people actually came.",
        "Handed in my dissertation.", "The last day of term, and the sun came out for it.", "Got accepted onto the course.",
        "Won the raffle at the school fair.", "The surgery went perfectly.", "My article got published.",
        "Graduation day!", "Sold the flat for more than the asking price.", "Booked the holiday at last.",
        "We won the match in extra time.", "First day of the holidays.", "Got a pay rise.", "The garden is finally full of flowers.",
        "Finished paying off the car.", "The café was full all day on our opening weekend.", "Got my first ever A.",
        "Beat my personal best at parkrun by two minutes.", "The kids' play went without a hitch.", "Passed my probation at work.",
        "The book club loved my pick.", "My pitch won the competition.", "Got the all clear from the consultant.",
        "Landed the contract we've chased all year.", "Retired today after forty years.", "Our team finished the project a week early.",
        "The bread came out perfectly for once.", "Got my citizenship confirmed.", "The tests all came back normal.",
    ],
    LOVE: [
        "{name} asked me to marry them.", "We got engaged on the beach.", "Our wedding anniversary, twenty years.",
        "Held my granddaughter for the first time.", "The baby fell asleep on my chest.", "{name} turned up with flowers for no reason.",
        "{family} wrote me a card I'll keep forever.", "We stayed up talking until the birds started.", "Our first date, a year ago today.",
        "My husband cooked dinner and lit candles.", "The kids made me a card covered in glitter.", "{name} held my hand all through the appointment.",
        "Spent the whole Sunday in bed with {name}, reading and talking.", "{family} hugged me for a long time at the station.",
        "My daughter said I'm her best friend.", "{name} remembered the little thing I said weeks ago and bought it for me.",
        "We renewed our vows in the garden.", "Watching {name} with our son at bath time.", "Got a letter from {name}, three pages, handwritten.",
        "Our first Christmas together in our own place.", "{name} waited at the airport with a silly sign.",
        "Gran taught me her bread recipe, the one nobody else has.", "Slow danced with my wife in the kitchen.",
        "{name} drove across the country to surprise me on my birthday.", "Fell asleep on {name}'s shoulder on the train.",
    ],
    ANGER: [
        "The landlord kept our deposit for no reason.", "The bank charged me a fee for their own mistake.",
        "My manager took credit for my work in front of everyone.", "Someone scratched the car and drove off.",
        "{name} lied to me again.", "The council towed my car from outside my own house.", "I was told off for something {name} did.",
        "The delivery company lost the parcel and blamed me.", "The neighbours had a party until four on a work night.",
        "The repair man didn't turn up, third time.", "Someone stole my bike from outside the station.",
        "They cancelled the train and gave us no information.", "{name} read my messages behind my back.",
        "I was overcharged and the manager refused a refund.", "The school excluded my son without asking his side.",
        "The insurance company rejected the claim on a technicality.", "{family} cancelled on me at the last minute again.",
        "They gave the job to the boss's friend.", "A driver cut me up and then swore at me.", "{name} spread rumours about me at work.",
        "The builder left a hole in the roof and stopped answering calls.", "I was on hold for two hours and then they hung up.",
        "My flatmate ate my food and denied it.", "The referee's decision cost us the game.", "{name} shouted at me in front of my kids.",
        "The airline lost our bags and won't pay for anything.", "They put the rent up again with a week's notice.",
        "My ex turned up drunk at my door at midnight.", "Someone dumped rubbish in our front garden again.",
    ],
    FEAR: [
        "Found a lump and the doctor wants to see me urgently.", "The biopsy results come back on Monday.",
        "Heard someone trying the door handle in the night.", "The plane hit bad turbulence and people screamed.",
        "Redundancies announced at work, names on Friday.", "My daughter didn't come home and her phone was off.",
        "The exam is tomorrow and I've barely revised.", "Court hearing next week.", "{family} collapsed and the ambulance took ages.",
        "Smoke filled the stairwell in the middle of the night.", "A car followed me home from the station.",
        "Skidded on black ice and nearly hit a tree.", "Got a letter saying I owe thousands in back tax.",
        "The baby's fever won't come down.", "The interview is at nine tomorrow.", "The surgeon said the operation has risks.",
        "Lost sight of my son at the fair for ten minutes.", "The river is rising and they've told us to get ready to leave.",
        "Someone hacked my bank account.", "My hours got cut and rent is due.", "{family} is in intensive care.",
        "I have to give the speech in front of three hundred people tomorrow.", "There was a stabbing on our street last night.",
        "The scan showed a shadow they want to look at.", "Got lost on the mountain when the mist came down.",
        "A man shouted at me on the night bus and followed me off.", "The lump is bigger than last week.",
    ],
    SURPRISE: [
        "Walked in and everyone shouted happy birthday, I had no clue.", "{name} turned up at my door, I thought they were abroad.",
        "Won a prize in a competition I forgot I'd entered.", "A cheque arrived from a distant relative's will.",
        "The scan showed twins.", "Found out my quiet neighbour used to be a famous dancer.",
        "My boss called me in and gave me a bonus out of nowhere.", "Bumped into my childhood best friend in a café in another country.",
        "Got upgraded to first class for no reason.", "My shy little brother is getting married next month, first we heard of it.",
        "Found fifty pounds in an old coat pocket.", "The lottery ticket actually won something.",
        "A stranger paid for our meal and left before we could thank them.", "My old teacher tracked me down to send me a letter.",
    ],
}
# Surprises that went the wrong way.
SURPRISE_BAD = [
    "Came home to find the front door wide open.", "Found out from a post online that my company has been sold.",
    "The landlord told us out of the blue that he's selling.", "The shop I've used for years vanished overnight, boarded up.",
    "My flight was moved to the day before without telling me.", "Turns out my account was closed weeks ago.",
    "{name} announced at dinner that they're moving away next week.", "The road outside was dug up overnight with no warning.",
    "Got a bill for something I've never bought.", "My car was gone from where I parked it.",
]

# What the writer did after, or how the body reacted; names no feeling word.
AFTER = {
    SAD: ["Sat in the car for ages before going in.", "Didn't eat much.", "Put the photos away, couldn't look at them.",
          "Went to bed early and stared at the ceiling.", "Kept picking up my phone to tell {family} and then remembering.",
          "The house is so quiet.", "Cried in the shower where nobody could hear.", "Couldn't face anyone so I stayed in.",
          "Wore {family}'s old jumper all evening.", "Everything just feels heavy.", "Nothing on telly could hold my attention.",
          "Skipped dinner and went to bed at eight.", "Turned the phone off.", "The spare chair at the table looks wrong now.",
          "I keep expecting to hear the key in the door.", "Walked round the block three times so I didn't have to go home."],
    JOY: ["Rang everyone I know.", "Did a little dance in the kitchen.", "Opened the good wine.", "Couldn't stop grinning.",
          "Treated myself to cake.", "Sang all the way home.", "Took about a hundred photos.", "We went out to celebrate.",
          "Best day in ages.", "Bought a round for everyone.", "Called {family} straight away and they cheered down the phone.",
          "Slept like a baby.", "The whole office clapped.", "Framed the certificate.", "Texted {name} in capitals.",
          "Still smiling as I write this."],
    LOVE: ["I didn't want the evening to end.", "Held hands the whole walk home.", "Kept the card by the bed.",
           "Just watched them sleep for a while.", "I'm the luckiest person alive.", "We talked about the future for hours.",
           "Gave them the longest hug.", "Put the photo in a frame on the mantelpiece.", "I'd do anything for those two.",
           "Fell asleep in each other's arms.", "Made them breakfast in bed the next morning.", "Read the letter again before sleep."],
    ANGER: ["Slammed the door.", "Wrote a complaint, deleted it, wrote it again.", "Shouted at the phone after they hung up.",
            "Couldn't calm down for hours.", "Went for a run just to burn it off.", "Told them exactly what I thought.",
            "Threw the letter across the room.", "Gripped the steering wheel all the way home.", "I'm not letting this go.",
            "Left a one-star review.", "Banged the table so hard the cups jumped.", "Blocked their number.",
            "Couldn't even look at them.", "Ranted to {name} for an hour."],
    FEAR: ["Couldn't sleep, kept checking the locks.", "Heart pounding all evening.", "Checked the news every five minutes.",
           "My hands wouldn't stop shaking.", "Felt sick all day.", "Lay awake going over everything that could go wrong.",
           "Left every light on.", "Kept my phone in my hand all night.", "Couldn't eat a thing.", "Googled it until 3am, which didn't help.",
           "Jumped at every noise.", "Rehearsed it in my head over and over.", "Asked {name} to stay the night."],
    SURPRISE: ["Had to read it three times.", "My jaw actually dropped.", "Still can't quite believe it.", "Never saw that coming.",
               "Spent the evening going over it in my head.", "I just stood there with my mouth open.",
               "Rang {name} to check I wasn't dreaming.", "Who would have guessed."],
}

# A few sentences that do name the feeling, so both kinds of entry appear.
NAMED = {
    SAD: ["I feel so low.", "Honestly I'm heartbroken.", "Feeling really down tonight."],
    JOY: ["I'm so happy.", "Honestly thrilled.", "What a great day."],
    LOVE: ["I love them so much.", "I feel so loved.", "I adore this little family."],
    ANGER: ["I'm furious.", "So angry I could scream.", "Absolutely livid."],
    FEAR: ["I'm terrified.", "So scared.", "I'm really anxious about it."],
    SURPRISE: ["I'm stunned.", "What a shock.", "Completely amazed."],
}

# Openers that say the day was bad or good before the facts come.
IRONY = ["Well that was fun.", "Great, just great.", "Brilliant start to the week.", "What a lovely day, not.",
         "Fantastic.", "Oh good, exactly what I needed.", "Just perfect.", "Love that for me."]
UNDERSTATED_GOOD = ["Not a bad day, all told.", "Could have been worse, actually a lot better than worse.",
                    "Today was alright, I suppose.", "Can't complain about today."]
UNDERSTATED_BAD = ["Not my best day.", "Today wasn't ideal.", "Bit of a rubbish day.", "Been better, put it that way."]
TURNS = ["But then", "Then", "Anyway,", "And then", "By the evening", "Later", "Then in the afternoon"]

UK_US = [("mum", "mom"), ("colour", "color"), ("favourite", "favorite"), ("realised", "realized"),
         ("flat", "apartment"), ("holiday", "vacation"), ("car park", "parking lot"), ("neighbours", "neighbors"),
         ("rubbish", "trash"), ("autumn", "fall"), ("post", "mail"), ("telly", "TV"), ("grey", "gray"),
         ("cheque", "check"), ("centre", "center"), ("practise", "practice"), ("organised", "organized"),
         ("biscuits", "cookies"), ("queue", "line"), ("MOT", "inspection"), ("nan", "grandma"), ("gran", "grandma"),
         ("jumper", "sweater"), ("pounds", "dollars")]


def _fill(s: str, rng: random.Random) -> str:
    return s.format(name=rng.choice(NAMES), family=rng.choice(FAMILY), pet=rng.choice(PETS),
                    petname=rng.choice(PET_NAMES), place=rng.choice(PLACES), food=rng.choice(FOODS),
                    time=rng.choice(TIMES))


def _sentence_case(s: str) -> str:
    return s[0].upper() + s[1:] if s else s


def _american(text: str) -> str:
    for uk, us in UK_US:
        text = re.sub(r"\b" + uk + r"\b", us, text)
        text = re.sub(r"\b" + uk.capitalize() + r"\b", us.capitalize() if us.islower() else us, text)
    return text


def _lower_plain(text: str) -> str:
    """lower case, no punctuation but apostrophes, one line"""
    text = text.lower().replace("\n", " ")
    text = re.sub(r"[^a-z0-9' ]+", " ", text)
    return re.sub(r" +", " ", text).strip()


def _polarity(emotion: int, bad_surprise: bool) -> int:
    if emotion == SURPRISE:
        return NEGATIVE if bad_surprise else POSITIVE
    return POSITIVE if emotion in (JOY, LOVE) else NEGATIVE


class Blocks:
    """The pools an entry is built from: the first blocks, or those with the
    wider set of diary_more.py beside them."""

    def __init__(self, wide: bool = False):
        more = _more() if wide else {}
        self.plain = PLAIN + more.get("PLAIN_MORE", [])
        self.events = {k: v + more.get("EVENTS_MORE", {}).get(k, []) for k, v in EVENTS.items()}
        self.surprise_bad = SURPRISE_BAD + more.get("SURPRISE_BAD_MORE", [])
        self.after = {k: v + more.get("AFTER_MORE", {}).get(k, []) for k, v in AFTER.items()}


def _more() -> dict:
    import diary_more
    return vars(diary_more)


def _event(emotion: int, rng: random.Random, bad_surprise: bool, b: Blocks) -> str:
    pool = b.surprise_bad if bad_surprise else b.events[emotion]
    return _fill(rng.choice(pool), rng)


def entry(rng: random.Random, b: Blocks) -> tuple[str, int, int]:
    """One entry: (text, emotion, sentiment)."""
    emotion = rng.choices(range(6), weights=[5, 5, 3, 4, 4, 3])[0]
    bad_surprise = emotion == SURPRISE and rng.random() < 0.35
    parts: list[str] = []
    n_plain = rng.randint(1, 5)
    shape = rng.random()
    if shape < 0.22:
        # A mixed day: something of the other kind first, the deciding event last.
        pol = _polarity(emotion, bad_surprise)
        other = rng.choice([JOY, LOVE] if pol == NEGATIVE else [SAD, ANGER, FEAR])
        parts += [_fill(rng.choice(b.plain), rng) for _ in range(rng.randint(0, 2))]
        parts.append(_event(other, rng, False, b))
        if rng.random() < 0.5:
            parts.append(_fill(rng.choice(b.after[other]), rng))
        turn = rng.choice(TURNS)
        ev = _event(emotion, rng, bad_surprise, b)
        parts.append(turn + " " + ev[0].lower() + ev[1:] if not turn.endswith(",") else turn + " " + ev[0].lower() + ev[1:])
        parts += [_fill(a, rng) for a in rng.sample(b.after[emotion], rng.randint(1, 2))]
    else:
        plain = [_fill(p, rng) for p in rng.sample(b.plain, n_plain)]
        at = rng.randint(0, len(plain))
        core = [_event(emotion, rng, bad_surprise, b)]
        if rng.random() < 0.3:
            core.append(_event(emotion, rng, bad_surprise, b))
        core += [_fill(a, rng) for a in rng.sample(b.after[emotion], rng.randint(1, 2))]
        if rng.random() < 0.12:
            core.insert(rng.randint(1, len(core)), rng.choice(NAMED[emotion]))
        parts = plain[:at] + core + plain[at:]
        pol = _polarity(emotion, bad_surprise)
        r = rng.random()
        if r < 0.12 and pol == NEGATIVE and emotion in (ANGER, SAD):
            parts.insert(0, rng.choice(IRONY))
        elif r < 0.2:
            parts.insert(0, rng.choice(UNDERSTATED_GOOD if pol == POSITIVE else UNDERSTATED_BAD))
    parts = [p for p in parts if p][:10]
    while len(parts) < 3:
        parts.insert(rng.randint(0, len(parts) - 1), _fill(rng.choice(b.plain), rng))
    style = rng.random()
    text = ("\n" if 0.35 <= style < 0.45 else " ").join(_sentence_case(p) for p in parts)
    if rng.random() < 0.4:
        text = _american(text)
    if style < 0.25:
        text = _lower_plain(text)
    elif style < 0.35:
        text = text.lower()
    return text, emotion, _polarity(emotion, bad_surprise)


def entries(n: int, seed: int, wide: bool = False) -> list[tuple[str, int, int]]:
    rng = random.Random(seed)
    b = Blocks(wide)
    return [entry(rng, b) for _ in range(n)]


if __name__ == "__main__":
    for t, e, s in entries(12, 1):
        print(e, s, t.replace("\n", " / "))
