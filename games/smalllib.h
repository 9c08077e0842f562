! A small world model, parser and verb set for the version-3 build of the
! bundled story: the standard Inform library needs version 5 or later.
! It keeps the standard library's names (properties, attributes, actions,
! before/after/life, daemons, deadflag, Initialise, DeathMessage), so one
! story source serves both builds; its verbs and messages are fewer.
! Copyright (c) the BeQuib authors. Free to use, copy and change.

System_file;

! The first three globals feed the version-3 status line.
Global location;
Global score;
Global turns;

Global player;
Global action;
Global noun;
Global second;
Global deadflag;
Global dir_prop;           ! the direction property of a Go action
Global last_score;
Global it_obj;
Global xcommsdir;          ! 1 recording commands, 2 replaying them
Global nwords;
Global prep;               ! the preposition between the two nouns, or 0
Global p1_start;
Global p1_end;
Global p2_start;
Global p2_end;
Global nscope;
Global quiet;              ! Resolve fails without a word

Constant NONE_GIVEN = -1;
Constant MAX_SCOPE = 48;
Constant MAX_DAEMONS = 4;

Array buffer -> 122;
Array parse -> 66;
Array scope_list --> MAX_SCOPE;
Array daemons --> MAX_DAEMONS;

Attribute light;
Attribute static;
Attribute scenery;
Attribute supporter;
Attribute container;
Attribute openable;
Attribute open;
Attribute locked;
Attribute lockable;
Attribute door;
Attribute animate;
Attribute male;
Attribute female;
Attribute proper;
Attribute edible;
Attribute moved;
Attribute workflag;

Property description;
Property initial;
Property describe;
Property before;
Property after;
Property life;
Property n_to;
Property s_to;
Property e_to;
Property w_to;
Property u_to;
Property d_to;
Property in_to;
Property out_to;
Property door_to;
Property door_dir;
Property found_in;
Property with_key;
Property when_open;
Property when_closed;
Property daemon;
Property article "a";

Fake_Action Look;
Fake_Action Examine;
Fake_Action Search;
Fake_Action LookUnder;
Fake_Action Take;
Fake_Action Drop;
Fake_Action Inv;
Fake_Action Go;
Fake_Action Open;
Fake_Action Close;
Fake_Action Unlock;
Fake_Action Lock;
Fake_Action Insert;
Fake_Action PutOn;
Fake_Action Receive;
Fake_Action Give;
Fake_Action Fill;
Fake_Action Empty;
Fake_Action EmptyT;
Fake_Action Burn;
Fake_Action Rub;
Fake_Action Turn;
Fake_Action SwitchOn;
Fake_Action Eat;
Fake_Action Push;
Fake_Action Pull;
Fake_Action Attack;
Fake_Action Ask;
Fake_Action Tell;
Fake_Action Answer;
Fake_Action Enter;
Fake_Action Wait;
Fake_Action Score;
Fake_Action Save;
Fake_Action Restore;
Fake_Action Restart;
Fake_Action Quit;
Fake_Action ScriptOn;
Fake_Action ScriptOff;
Fake_Action CommandsOn;
Fake_Action CommandsOff;
Fake_Action CommandsRead;
Fake_Action Undo;
Fake_Action ShowVersion;
Fake_Action Verify;

Object selfobj "yourself"
  with  description "As good-looking as ever.",
  has   proper animate;

! ------------------------------------------------------------- printing

[ DefArt o;
    if (o hasnt proper) print "the ";
    print (name) o;
];

[ CDefArt o;
    if (o hasnt proper) print "The ";
    print (name) o;
];

[ InDefArt o;
    if (o hasnt proper) print (string) o.article, " ";
    print (name) o;
];

! Prints "a X, a Y and a Z" for the objects given workflag, clearing it.
[ WriteFlagged  o n i;
    objectloop (o has workflag) n++;
    objectloop (o has workflag) {
        give o ~workflag;
        print (InDefArt) o;
        i++;
        if (i == n - 1) print " and ";
        else if (i < n) print ", ";
    }
    return n;
];

[ WriteContents parent  o;
    objectloop (o in parent) give o workflag;
    return WriteFlagged();
];

! Prints a word of the typed command.
[ PrintWord n  i at len;
    at = parse->(2 + 4*n + 3);
    len = parse->(2 + 4*n + 2);
    for (i = 0: i < len: i++) print (char) buffer->(at + i);
];

! Calls or prints a property: a routine runs with self set, a string is
! printed as a paragraph (and counts as true), anything else is returned.
[ RunRoutine o p  v old r;
    if (o == 0 || ~~(o provides p)) rfalse;
    v = o.p;
    switch (metaclass(v)) {
      Routine:
        old = self;
        self = o;
        sw__var = action;
        r = v();
        self = old;
        return r;
      String:
        print (string) v;
        new_line;
        rtrue;
    }
    return v;
];

[ RunLife o; return RunRoutine(o, life); ];

! --------------------------------------------------------- the world

[ StartDaemon o  i;
    for (i = 0: i < MAX_DAEMONS: i++)
        if (daemons-->i == 0 or o) {
            daemons-->i = o;
            return;
        }
];

[ StopDaemon o  i;
    for (i = 0: i < MAX_DAEMONS: i++)
        if (daemons-->i == o) daemons-->i = 0;
];

[ RunDaemons  i;
    for (i = 0: i < MAX_DAEMONS && deadflag == 0: i++)
        if (daemons-->i) RunRoutine(daemons-->i, daemon);
];

[ MoveFloatingObjects  o i n;
    objectloop (o provides found_in) {
        n = o.#found_in / 2;
        for (i = 0: i < n: i++)
            if ((o.&found_in)-->i == location) move o to location;
    }
];

[ PlayerTo dest;
    location = dest;
    move player to dest;
    MoveFloatingObjects();
    LookSub();
];

[ AddToScope o  x;
    if (o ~= player && nscope < MAX_SCOPE) {
        scope_list-->nscope = o;
        nscope++;
    }
    if (o == player || o has supporter || (o has container && o has open))
        objectloop (x in o) AddToScope(x);
];

[ BuildScope  x;
    nscope = 0;
    objectloop (x in location) AddToScope(x);
];

[ InScope o  i;
    for (i = 0: i < nscope: i++)
        if (scope_list-->i == o) rtrue;
    rfalse;
];

! ------------------------------------------------------------- parsing

[ WordAt n;
    if (n >= nwords) return 0;
    return parse-->(1 + 2*n);
];

[ IsPrep w;
    switch (w) {
      'with', 'to', 'into', 'in', 'inside', 'on', 'onto', 'from',
      'through', 'at', 'under', 'about': rtrue;
    }
    rfalse;
];

[ DirectionOf w;
    switch (w) {
      'n//', 'north': return n_to;
      's//', 'south': return s_to;
      'e//', 'east': return e_to;
      'w//', 'west': return w_to;
      'u//', 'up': return u_to;
      'd//', 'down': return d_to;
      'in', 'inside': return in_to;
      'out', 'outside': return out_to;
    }
    return 0;
];

[ WordInName w o  i n;
    n = o.#name / 2;
    for (i = 0: i < n: i++)
        if ((o.&name)-->i == w) rtrue;
    rfalse;
];

! Splits the words from start on into a first phrase, a preposition and
! a second phrase.
[ SplitRest start  i;
    p1_start = start;
    p1_end = nwords;
    prep = 0;
    p2_start = nwords;
    p2_end = nwords;
    for (i = start: i < nwords: i++)
        if (IsPrep(WordAt(i))) {
            prep = WordAt(i);
            p1_end = i;
            p2_start = i + 1;
            return;
        }
];

! The object in scope that the words s to e-1 name, NONE_GIVEN when there
! are no words, or 0 after saying why none fits. Held and portable
! objects win ties.
[ Resolve s e  i j o w ok best rank r;
    BuildScope();
    while (s < e && WordAt(s) == 'the' or 'a//' or 'an' or 'some' or 'my') s++;
    if (s >= e) return NONE_GIVEN;
    if (e - s == 1 && WordAt(s) == 'it' or 'him' or 'them') {
        if (it_obj && InScope(it_obj)) return it_obj;
        if (~~quiet) print "I'm not sure what you mean.^";
        return 0;
    }
    if (e - s == 1 && WordAt(s) == 'me' or 'myself' or 'self') return player;
    best = 0;
    rank = -1;
    for (i = 0: i < nscope: i++) {
        o = scope_list-->i;
        ok = true;
        for (j = s: j < e && ok: j++) {
            w = WordAt(j);
            if (w ~= 'the' or 'of' && ~~WordInName(w, o)) ok = false;
        }
        if (ok) {
            r = 0;
            if (parent(o) == player) r = r + 2;
            if (o hasnt static && o hasnt scenery) r++;
            if (r > rank) {
                best = o;
                rank = r;
            }
        }
    }
    if (best == 0) {
        if (~~quiet) print "You can't see any such thing.^";
        return 0;
    }
    if (best ~= player) it_obj = best;
    return best;
];

! One noun after the verb word(s) that start at w: noun set, or an error.
[ OneNoun w act  o;
    SplitRest(w);
    if (prep) p1_end = nwords;
    o = Resolve(p1_start, p1_end);
    if (o == 0) rtrue;
    if (o == NONE_GIVEN) {
        print "What do you want to ";
        PrintWord(0);
        "?";
    }
    noun = o;
    return act;
];

! A noun after the verb, then optionally the preposition p or q and a
! second noun.
[ TwoNouns act p q  o;
    SplitRest(1);
    if (prep && prep ~= p or q) {
        print "I only understood you as far as wanting to ";
        PrintWord(0);
        " something.";
    }
    o = Resolve(p1_start, p1_end);
    if (o == 0) rtrue;
    if (o == NONE_GIVEN) {
        print "What do you want to ";
        PrintWord(0);
        "?";
    }
    noun = o;
    if (prep) {
        o = Resolve(p2_start, p2_end);
        if (o == 0) rtrue;
        if (o == NONE_GIVEN) {
            print "What do you want to ";
            PrintWord(0);
            print " ", (the) noun, " ", (address) prep;
            "?";
        }
        second = o;
    }
    return act;
];

! "give cat kipper": a creature, then the thing given.
[ GiveCreature  k c t;
    SplitRest(1);
    if (prep) rfalse;
    quiet = true;
    for (k = p1_start + 1: k < p1_end && t == 0: k++) {
        c = Resolve(p1_start, k);
        if (c > 0 && c ~= NONE_GIVEN && c has animate) {
            t = Resolve(k, p1_end);
            if (t == NONE_GIVEN) t = 0;
        }
    }
    quiet = false;
    if (t == 0) rfalse;
    noun = t;
    second = c;
    return ##Give;
];

! Reads the words of the command: an action (with noun, second and
! dir_prop set), or true after a message.
[ ParseCommand  w i o;
    noun = 0;
    second = 0;
    dir_prop = 0;
    nwords = parse->1;
    if (nwords == 0) "I beg your pardon?";
    for (i = 0: i < nwords: i++)
        if (WordAt(i) == 0) {
            print "I don't know the word ~";
            PrintWord(i);
            "~.";
        }
    w = WordAt(0);
    dir_prop = DirectionOf(w);
    if (dir_prop && nwords == 1) return ##Go;
    switch (w) {
      'go', 'walk', 'run':
        dir_prop = DirectionOf(WordAt(1));
        if (dir_prop && nwords == 2) return ##Go;
        "Which way do you want to go?";
      'look', 'l//':
        if (nwords == 1) return ##Look;
        SplitRest(1);
        if (p1_start ~= p1_end) "I only understood you as far as wanting to look.";
        o = Resolve(p2_start, p2_end);
        if (o == 0) rtrue;
        if (o == NONE_GIVEN) "Look at what?";
        noun = o;
        switch (prep) {
          'at': return ##Examine;
          'under': return ##LookUnder;
        }
        return ##Search;
      'examine', 'x//', 'read', 'check', 'describe': return OneNoun(1, ##Examine);
      'search': return OneNoun(1, ##Search);
      'take', 'get', 'carry':
        if (WordAt(1) == 'up' or 'out' && nwords == 2) "You are on your feet already.";
        if (WordAt(1) == 'all') "You'll have to name things one at a time.";
        if (WordAt(1) == 'up') return OneNoun(2, ##Take);
        return OneNoun(1, ##Take);
      'pick':
        if (WordAt(1) == 'up') return OneNoun(2, ##Take);
        return OneNoun(1, ##Take);
      'drop', 'discard': return OneNoun(1, ##Drop);
      'put', 'place', 'insert':
        if (WordAt(1) == 'down') return OneNoun(2, ##Drop);
        o = TwoNouns(##Insert, 'in', 'into');
        if (o == ##Insert && second == 0) return ##Drop;
        return o;
      'i//', 'inv', 'inventory': return ##Inv;
      'open', 'unwrap': return OneNoun(1, ##Open);
      'close', 'shut': return OneNoun(1, ##Close);
      'unlock': return TwoNouns(##Unlock, 'with', 'with');
      'lock': return TwoNouns(##Lock, 'with', 'with');
      'give', 'offer', 'feed':
        o = GiveCreature();
        if (o) return o;
        o = TwoNouns(##Give, 'to', 'to');
        if (o == ##Give && second == 0) {
            if (noun has animate) print "What do you want to give ", (the) noun, "?";
            else print "Who do you want to give ", (the) noun, " to?";
            new_line;
            rtrue;
        }
        return o;
      'fill': return TwoNouns(##Fill, 'from', 'with');
      'empty', 'pour':
        o = TwoNouns(##Empty, 'into', 'in');
        if (o == ##Empty && second) return ##EmptyT;
        return o;
      'light', 'burn', 'strike': return TwoNouns(##Burn, 'with', 'with');
      'rub', 'clean', 'polish', 'wipe', 'dust', 'scrub', 'shine':
        return TwoNouns(##Rub, 'with', 'with');
      'stroke', 'pet', 'pat': return OneNoun(1, ##Rub);
      'turn', 'twist', 'rotate':
        if (WordAt(1) == 'on') return OneNoun(2, ##SwitchOn);
        return OneNoun(1, ##Turn);
      'switch':
        if (WordAt(1) == 'on') return OneNoun(2, ##SwitchOn);
        return OneNoun(1, ##SwitchOn);
      'eat': return OneNoun(1, ##Eat);
      'push', 'press', 'shove': return OneNoun(1, ##Push);
      'pull', 'drag': return OneNoun(1, ##Pull);
      'attack', 'hit', 'kick', 'kill': return OneNoun(1, ##Attack);
      'ask': return OneNoun(1, ##Ask);
      'tell', 'talk': return OneNoun(1, ##Tell);
      'enter', 'cross': return OneNoun(1, ##Enter);
      'wait', 'z//': return ##Wait;
      'score': return ##Score;
      'save': return ##Save;
      'restore': return ##Restore;
      'restart': return ##Restart;
      'quit', 'q//': return ##Quit;
      'script', 'transcript':
        if (WordAt(1) == 'off') return ##ScriptOff;
        return ##ScriptOn;
      'unscript', 'noscript': return ##ScriptOff;
      'recording':
        if (WordAt(1) == 'off') return ##CommandsOff;
        return ##CommandsOn;
      'replay': return ##CommandsRead;
      'undo': return ##Undo;
      'version': return ##ShowVersion;
      'verify': return ##Verify;
    }
    "That's not a verb I recognise.";
];

[ IsMeta a;
    if (a == ##Score or ##Save or ##Restore or ##Restart or ##Quit or
        ##ScriptOn or ##ScriptOff or ##CommandsOn or ##CommandsOff or
        ##CommandsRead or ##Undo or ##ShowVersion) rtrue;
    if (a == ##Verify) rtrue;
    rfalse;
];

! Runs an action: the noun's before, then the verb's own routine.
[ Perform;
    if (~~IsMeta(action) && noun > 0 && noun ~= NONE_GIVEN) {
        if (RunRoutine(noun, before)) rtrue;
    }
    switch (action) {
      ##Look: return LookSub();
      ##Examine: return ExamineSub();
      ##Search, ##LookUnder: "You find nothing of interest.";
      ##Take: return TakeSub();
      ##Drop: return DropSub();
      ##Inv: return InvSub();
      ##Go: return GoSub();
      ##Open: return OpenSub();
      ##Close: return CloseSub();
      ##Unlock: return UnlockSub();
      ##Lock: return LockSub();
      ##Insert, ##PutOn: return InsertSub();
      ##Give: return GiveSub();
      ##Fill: "There's nothing here to fill it from.";
      ##Empty: "That would scarcely empty anything.";
      ##EmptyT: "That can't contain things.";
      ##Burn: "This dangerous act would achieve little.";
      ##Rub: "You achieve nothing by this.";
      ##Turn, ##Push, ##Pull:
        if (noun has animate) "That would be less than courteous.";
        "Nothing obvious happens.";
      ##SwitchOn: "That's not something you can switch.";
      ##Eat: return EatSub();
      ##Attack: "Violence isn't the answer to this one.";
      ##Ask, ##Tell, ##Answer:
        if (noun hasnt animate) "You can only do that to something animate.";
        if (RunLife(noun)) rtrue;
        "There is no reply.";
      ##Enter: "That's not something you can enter.";
      ##Wait: "Time passes.";
      ##Score: return ScoreSub();
      ##Save: return SaveSub();
      ##Restore: return RestoreSub();
      ##Restart: return RestartSub();
      ##Quit: return QuitSub();
      ##ScriptOn: return ScriptOnSub();
      ##ScriptOff: return ScriptOffSub();
      ##CommandsOn: return CommandsOnSub();
      ##CommandsOff: return CommandsOffSub();
      ##CommandsRead: return CommandsReadSub();
      ##Undo: "[Your interpreter does not provide ~undo~. Sorry!]";
      ##ShowVersion: return Banner();
      ##Verify: return VerifySub();
    }
];

! The <Action noun second> statement.
[ R_Process a n s  oa on os r;
    oa = action;
    on = noun;
    os = second;
    action = a;
    noun = n;
    second = s;
    r = Perform();
    action = oa;
    noun = on;
    second = os;
    return r;
];

! ------------------------------------------------------------- the verbs

[ LookSub  o n;
    new_line;
    print (name) location;
    new_line;
    RunRoutine(location, description);
    objectloop (o in location) {
        if (o == player) continue;
        if (o provides describe) {
            if (RunRoutine(o, describe)) continue;
        }
        if (o has door) {
            new_line;
            if (o has open) RunRoutine(o, when_open);
            else RunRoutine(o, when_closed);
            continue;
        }
        if (o has scenery) continue;
        if (o provides initial && o hasnt moved) {
            new_line;
            RunRoutine(o, initial);
            continue;
        }
        give o workflag;
        n++;
    }
    if (n) {
        print "^You can see ";
        WriteFlagged();
        print " here.^";
    }
    objectloop (o in location)
        if (o has scenery && child(o) &&
            (o has supporter || (o has container && o has open))) {
            if (o has supporter) print "^On "; else print "^In ";
            print (the) o;
            if (child(o) == youngest(o)) print " is "; else print " are ";
            WriteContents(o);
            print ".^";
        }
    rtrue;
];

[ ExamineSub;
    if (RunRoutine(noun, description)) rtrue;
    print "You see nothing special about ", (the) noun, ".";
    new_line;
];

[ TakeSub;
    if (noun == player) "You are always self-possessed.";
    if (parent(noun) == player) "You already have that.";
    if (noun has animate) {
        print "I don't suppose ", (the) noun, " would care for that.";
        new_line;
        rtrue;
    }
    if (noun has static or scenery or door) "That's fixed in place.";
    move noun to player;
    give noun moved;
    if (RunRoutine(noun, after)) rtrue;
    "Taken.";
];

[ DropSub;
    if (parent(noun) ~= player) "You haven't got that.";
    move noun to location;
    if (RunRoutine(noun, after)) rtrue;
    "Dropped.";
];

[ InvSub;
    if (child(player) == 0) "You are carrying nothing.";
    print "You are carrying ";
    WriteContents(player);
    ".";
];

[ GoSub  v dest;
    if (location provides dir_prop) v = location.dir_prop;
    if (v == 0) "You can't go that way.";
    switch (metaclass(v)) {
      String:
        print (string) v;
        new_line;
        rtrue;
      Routine:
        dest = RunRoutine(location, dir_prop);
        if (dest == 0) "You can't go that way.";
        if (dest == 1) rtrue;
      default:
        dest = v;
    }
    if (dest has door) {
        if (dest hasnt open) {
            print "You can't, since ", (the) dest, " is in the way.";
            new_line;
            rtrue;
        }
        dest = RunRoutine(dest, door_to);
        if (dest == 0) "You can't go that way.";
    }
    PlayerTo(dest);
];

[ OpenSub;
    if (noun hasnt openable) "That's not something you can open.";
    if (noun has locked) "It seems to be locked.";
    if (noun has open) "It's already open.";
    give noun open;
    if (RunRoutine(noun, after)) rtrue;
    print "You open ", (the) noun;
    if (noun has container && child(noun)) {
        print ", revealing ";
        WriteContents(noun);
    }
    ".";
];

[ CloseSub;
    if (noun hasnt openable) "That's not something you can close.";
    if (noun hasnt open) "It's already closed.";
    give noun ~open;
    if (RunRoutine(noun, after)) rtrue;
    print "You close ", (the) noun;
    ".";
];

[ KeyFor  k;
    k = second;
    if (k == 0 && noun provides with_key && parent(noun.with_key) == player)
        k = noun.with_key;
    return k;
];

[ UnlockSub  k;
    if (noun hasnt lockable) "That doesn't seem to be something you can unlock.";
    if (noun hasnt locked) "It's unlocked at the moment.";
    k = KeyFor();
    if (k == 0) "You have nothing to unlock it with.";
    if (~~(noun provides with_key) || noun.with_key ~= k)
        "That doesn't seem to fit the lock.";
    give noun ~locked;
    if (RunRoutine(noun, after)) rtrue;
    print "You unlock ", (the) noun;
    ".";
];

[ LockSub  k;
    if (noun hasnt lockable) "That doesn't seem to be something you can lock.";
    if (noun has locked) "It's locked at the moment.";
    if (noun has open) "First you'll have to close it.";
    k = KeyFor();
    if (k == 0) "You have nothing to lock it with.";
    if (~~(noun provides with_key) || noun.with_key ~= k)
        "That doesn't seem to fit the lock.";
    give noun locked;
    print "You lock ", (the) noun;
    ".";
];

[ InsertSub;
    if (second == 0) "Put it where?";
    if (parent(noun) ~= player) "You need to be holding it first.";
    action = ##Receive;
    if (RunRoutine(second, before)) {
        action = ##Insert;
        rtrue;
    }
    action = ##Insert;
    if (second has supporter || (second has container && second has open)) {
        move noun to second;
        print "You put ", (the) noun, " on ", (the) second;
        ".";
    }
    "That can't contain things.";
];

[ GiveSub;
    if (parent(noun) ~= player) "You aren't holding that.";
    if (second hasnt animate) "You can only do that to something animate.";
    if (RunLife(second)) rtrue;
    print (CDefArt) second, " doesn't seem interested.";
    new_line;
];

[ EatSub;
    if (noun hasnt edible) "That's plainly inedible.";
    remove noun;
    print "You eat ", (the) noun, ". Not bad.";
    new_line;
];

[ ScoreSub;
    print "You have so far scored ", score, " out of a possible ", MAX_SCORE,
        ", in ", turns, " turn";
    if (turns ~= 1) print "s";
    ".";
];

[ YesOrNo  w;
    for (::) {
        buffer->0 = 120;
        parse->0 = 15;
        read buffer parse;
        if (parse->1) {
            w = parse-->1;
            if (w == 'yes' or 'y//') rtrue;
            if (w == 'no' or 'n//') rfalse;
        }
        print "Please answer yes or no.^> ";
    }
];

[ SaveSub;
    save Saved;
    "Save failed.";
    .Saved;
    "Ok.";
];

[ RestoreSub;
    restore Restored;
    "Restore failed.";
    .Restored;
    "Ok.";
];

[ RestartSub;
    print "Are you sure you want to restart? ";
    if (YesOrNo()) {
        @restart;
        "Failed.";
    }
];

[ QuitSub;
    print "Are you sure you want to quit? ";
    if (YesOrNo()) quit;
];

[ ScriptOnSub;
    if (0->$11 & 1) "Transcripting is already on.";
    @output_stream 2;
    if ((0->$11 & 1) == 0) "Attempt to begin transcript failed.";
    print "Start of a transcript of^";
    Banner();
];

[ ScriptOffSub;
    if ((0->$11 & 1) == 0) "Transcripting is already off.";
    print "^End of transcript.^";
    @output_stream -2;
    if (0->$11 & 1) "Attempt to end transcript failed.";
];

[ CommandsOnSub;
    @output_stream 4;
    xcommsdir = 1;
    "[Command recording on.]";
];

[ CommandsOffSub;
    if (xcommsdir == 1) @output_stream -4;
    xcommsdir = 0;
    "[Command recording off.]";
];

[ CommandsReadSub;
    @input_stream 1;
    xcommsdir = 2;
    "[Replaying commands.]";
];

[ VerifySub;
    @verify ?Verified;
    "The game file did not verify as intact, and may be corrupt.";
    .Verified;
    "The game file has verified as intact.";
];

[ Banner  i;
    print (string) Story, (string) Headline;
    print "Release ", (0-->1) & $03ff, " / Serial number ";
    for (i = 18: i < 24: i++) print (char) 0->i;
    print " / Inform v", (char) 0->60, (char) 0->61, (char) 0->62, (char) 0->63,
        " small library^";
];

! ------------------------------------------------------------ the game

! Ends the game: the verdict, the score and the closing question.
[ EndGame  w;
    print "^^    *** ";
    switch (deadflag) {
      1: print "You have died";
      2: print "You have won";
      default: DeathMessage();
    }
    print " ***^^^^In that game you scored ", score, " out of a possible ",
        MAX_SCORE, ", in ", turns, " turn";
    if (turns ~= 1) print "s";
    print ".^";
    for (::) {
        print "^Would you like to RESTART, RESTORE a saved game or QUIT?^> ";
        buffer->0 = 120;
        parse->0 = 15;
        read buffer parse;
        w = 0;
        if (parse->1) w = parse-->1;
        switch (w) {
          'restart': @restart;
          'restore': RestoreSub();
          'quit', 'q//': quit;
        }
    }
];

[ Main  a;
    player = selfobj;
    Initialise();
    move player to location;
    MoveFloatingObjects();
    new_line;
    Banner();
    LookSub();
    while (deadflag == 0) {
        print "^>";
        buffer->0 = 120;
        parse->0 = 15;
        read buffer parse;
        a = ParseCommand();
        if (a < 2) continue;
        action = a;
        Perform();
        if (IsMeta(a)) continue;
        turns++;
        RunDaemons();
        if (score ~= last_score) {
            if (score > last_score)
                print "^[The score has just gone up by ", score - last_score,
                    " points.]^";
            last_score = score;
        }
    }
    EndGame();
];
