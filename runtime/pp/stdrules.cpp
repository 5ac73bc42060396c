// The standard command set: the xBase commands every program may use, as rules over functions.
//
// Each command is written from its documented syntax and maps to the function that does the work
// (? to QOut(), USE to dbUseArea(), SET EXACT to Set( _SET_EXACT, ... )). The database commands
// only produce the calls; whether the work areas can carry them out is the database layer's
// business. Families of commands that differ only in a name (the ON/OFF settings, the SET DATE
// styles, the scope clauses of the database commands) are generated from tables, so each is
// written once.
//
// Order matters: later rules are tried first. A general form is therefore written before its
// special cases (SKIP <n> before SKIP ALIAS <a>), and the form of a command with a scope clause is
// written before the plain form, which then wins whenever no scope is given (REPLACE without FOR
// changes the current record only, never the whole table).
#include <string>

#include "../core/set.h"
#include "pp.h"

namespace tarvel::pp {

namespace {

// The scope clause of the database commands, and what it passes on.
#define SCOPE "[FOR <for>] [WHILE <while>] [NEXT <next>] [RECORD <rec>] [<rest: REST>] [ALL]"
#define SCOPE_ARGS "<{for}>, <{while}>, <next>, <rec>, <.rest.>"

const char* const kRules = R"RULES(
// ---- console ----
#command ? [<list,...>]                 => QOut( <list> )
#command ?? [<list,...>]                => QQOut( <list> )
#command EJECT                          => __Eject()
#command CLS                            => Scroll() ; SetPos( 0, 0 )
#command CLEAR SCREEN                   => CLS
#command CLEAR                          => CLS
#command @ <row>, <col>                 => Scroll( <row>, <col>, <row> ) ; SetPos( <row>, <col> )
#command @ <top>, <left> CLEAR          => Scroll( <top>, <left> ) ; SetPos( <top>, <left> )
#command @ <top>, <left> CLEAR TO <bottom>, <right> ;
      => Scroll( <top>, <left>, <bottom>, <right> ) ; SetPos( <top>, <left> )
#command @ <top>, <left>, <bottom>, <right> BOX <chars> [COLOR <color>] ;
      => DispBox( <top>, <left>, <bottom>, <right>, <chars> [, <color>] )
#command @ <top>, <left> TO <bottom>, <right> [<double: DOUBLE>] [COLOR <color>] ;
      => DispBox( <top>, <left>, <bottom>, <right>, iif( <.double.>, 2, 1 ) [, <color>] )
#command @ <row>, <col> SAY <value> [COLOR <color>] ;
      => DevPos( <row>, <col> ) ; DevOut( <value> [, <color>] )
#command @ <row>, <col> SAY <value> PICTURE <pic> [COLOR <color>] ;
      => DevPos( <row>, <col> ) ; DevOutPict( <value>, <pic> [, <color>] )
#command @ <row>, <col> SAY <value> COLOR <color> PICTURE <pic> ;
      => DevPos( <row>, <col> ) ; DevOutPict( <value>, <pic>, <color> )
#command SET COLOR TO [<*spec*>]        => SetColor( #<spec> )
#command SET COLOR TO <spec: &>         => SetColor( <(spec)> )
#command SET COLOR TO ( <spec> )        => SetColor( <spec> )
#command SET COLOUR TO [<*spec*>]       => SET COLOR TO <spec>
#command SET CURSOR <x: ON, OFF, &>     => SetCursor( iif( Upper( <(x)> ) == "ON", 1, 0 ) )
#command SET CURSOR ( <x> )             => SetCursor( iif( <x>, 1, 0 ) )
#command SET MESSAGE TO                 => Set( _SET_MESSAGE, 0 ) ; Set( _SET_MCENTER, .F. )
#command SET MESSAGE TO <n> [<center: CENTER, CENTRE>] ;
      => Set( _SET_MESSAGE, <n> ) ; Set( _SET_MCENTER, <.center.> )
#command SET DEVICE TO SCREEN           => Set( _SET_DEVICE, "SCREEN" )
#command SET DEVICE TO PRINTER          => Set( _SET_DEVICE, "PRINTER" )
#command SET ALTERNATE TO               => Set( _SET_ALTFILE, "" )
#command SET ALTERNATE TO <(file)> [<add: ADDITIVE>] => Set( _SET_ALTFILE, <(file)>, <.add.> )
#command SET PRINTER TO                 => Set( _SET_PRINTFILE, "" )
#command SET PRINTER TO <(file)> [<add: ADDITIVE>] => Set( _SET_PRINTFILE, <(file)>, <.add.> )
#command SET DELIMITERS TO              => Set( _SET_DELIMCHARS, "::" )
#command SET DELIMITERS TO DEFAULT      => Set( _SET_DELIMCHARS, "::" )
#command SET DELIMITERS TO <c>          => Set( _SET_DELIMCHARS, <c> )
#command SET KEY <n> TO                 => SetKey( <n>, NIL )
#command SET KEY <n> TO <proc>          => SetKey( <n>, {|p, l, v| <proc>( p, l, v ) } )
#command SET FUNCTION <n> [TO] [<c>]    => __SetFunction( <n>, <c> )
#command KEYBOARD <c>                   => __Keyboard( <c> )
#command CLEAR TYPEAHEAD                => __Keyboard()
#command WAIT [<msg>]                   => __Wait( <msg> )
#command WAIT [<msg>] TO <var>          => <var> := __Wait( <msg> )
#command ACCEPT [<msg>] TO <var>        => <var> := __Accept( <msg> )
#command INPUT [<msg>] TO <var>         => <var> := __Input( <msg> )
#command QUIT                           => __Quit()
#command CANCEL                         => __Quit()
#command RUN <*cmd*>                    => __Run( #<cmd> )
#command RUN ( <cmd> )                  => __Run( <cmd> )

// ---- settings ----
#command SET DATE FORMAT [TO] <c>       => Set( _SET_DATEFORMAT, <c> )
#command SET CENTURY <x: ON, OFF, &>    => __SetCentury( <(x)> )
#command SET CENTURY ( <x> )            => __SetCentury( <x> )
#command SET DEFAULT TO                 => Set( _SET_DEFAULT, "" )
#command SET DEFAULT TO <(path)>        => Set( _SET_DEFAULT, <(path)> )
#command SET PATH TO [<*path*>]         => Set( _SET_PATH, #<path> )
#command SET PATH TO <path: &>          => Set( _SET_PATH, <(path)> )
#command SET PATH TO ( <path> )         => Set( _SET_PATH, <path> )
#command SET FILECASE TO <x: LOWER, UPPER, MIXED> => Set( _SET_FILECASE, Upper( <(x)> ) )
#command SET DIRCASE TO <x: LOWER, UPPER, MIXED>  => Set( _SET_DIRCASE, Upper( <(x)> ) )
#command SET TIME FORMAT [TO] <c>       => Set( _SET_TIMEFORMAT, <c> )
#command SET ECHO <*x*>                 =>
#command SET HEADING <*x*>              =>
#command SET MENU <*x*>                 =>
#command SET STATUS <*x*>               =>
#command SET STEP <*x*>                 =>
#command SET SAFETY <*x*>               =>
#command SET TALK <*x*>                 =>

// ---- memory variables ----
#command STORE <value> TO <var1> [, <varN>] => <var1> := [ <varN> := ] <value>
#command RELEASE <vars,...>             => __MVXRelease( <"vars"> )
#command RELEASE ALL                    => __MVRelease( "*", .T. )
#command RELEASE ALL LIKE <*skel*>      => __MVRelease( #<skel>, .T. )
#command RELEASE ALL EXCEPT <*skel*>    => __MVRelease( #<skel>, .F. )
#command CLEAR MEMORY                   => __MVClear()
#command SAVE TO <(file)> [ALL]         => __MVSave( <(file)>, "*", .T. )
#command SAVE ALL LIKE <*skel*> TO <(file)>   => __MVSave( <(file)>, #<skel>, .T. )
#command SAVE ALL EXCEPT <*skel*> TO <(file)> => __MVSave( <(file)>, #<skel>, .F. )
#command RESTORE FROM <(file)> [<add: ADDITIVE>] => __MVRestore( <(file)>, <.add.> )

// ---- work areas ----
#command SELECT <area>                  => dbSelectArea( <(area)> )
#command SELECT <f>( [<args,...>] )     => dbSelectArea( <f>( <args> ) )
#command USE                            => dbCloseArea()
#command USE <(db)> [VIA <rdd>] [ALIAS <a>] [<new: NEW>] [<ex: EXCLUSIVE>] [<sh: SHARED>] ;
             [<ro: READONLY>] [CODEPAGE <cp>] [CONNECTION <conn>] [INDEX <(index1)> [, <(indexN)>]] ;
      => dbUseArea( <.new.>, <rdd>, <(db)>, <(a)>, if( <.sh.> .OR. <.ex.>, !<.ex.>, NIL ), <.ro.> [, <cp>] [, <conn>] ) ;
         [; dbSetIndex( <(index1)> )] [; dbSetIndex( <(indexN)> )]
#command CLOSE <alias>                  => <alias>->( dbCloseArea() )
#command CLOSE                          => dbCloseArea()
#command CLOSE DATABASES                => dbCloseAll()
#command CLOSE ALTERNATE                => Set( _SET_ALTFILE, "" )
#command CLOSE INDEXES                  => dbClearIndex()
#command CLOSE FORMAT                   => __SetFormat( NIL )
#command CLOSE ALL                      => dbCloseAll() ; dbSelectArea( 1 ) ; __SetFormat( NIL )
#command COMMIT                         => dbCommitAll()
#command UNLOCK                         => dbUnlock()
#command UNLOCK ALL                     => dbUnlockAll()
#command APPEND BLANK                   => dbAppend()
#command PACK                           => __dbPack()
#command ZAP                            => __dbZap()
#command GOTO <n>                       => dbGoto( <n> )
#command GO <n>                         => dbGoto( <n> )
#command GO TOP                         => dbGoTop()
#command GOTO TOP                       => dbGoTop()
#command GO BOTTOM                      => dbGoBottom()
#command GOTO BOTTOM                    => dbGoBottom()
#command SKIP                           => dbSkip( 1 )
#command SKIP <n>                       => dbSkip( <n> )
#command SKIP ALIAS <a>                 => <a>->( dbSkip( 1 ) )
#command SKIP <n> ALIAS <a>             => <a>->( dbSkip( <n> ) )
#command SEEK <key> [<soft: SOFTSEEK>] [<last: LAST>] ;
      => dbSeek( <key>, if( <.soft.>, .T., NIL ), if( <.last.>, .T., NIL ) )
#command FIND <(text)>                  => dbSeek( <(text)> )
#command CONTINUE                       => __dbContinue()
#command LOCATE )RULES" SCOPE R"RULES( => __dbLocate( )RULES" SCOPE_ARGS R"RULES( )
#command DELETE )RULES" SCOPE R"RULES( => dbEval( {|| dbDelete() }, )RULES" SCOPE_ARGS R"RULES( )
#command DELETE                         => dbDelete()
#command RECALL )RULES" SCOPE R"RULES( => dbEval( {|| dbRecall() }, )RULES" SCOPE_ARGS R"RULES( )
#command RECALL                         => dbRecall()
#command REPLACE [<f1> WITH <x1> [, <fN> WITH <xN>]] )RULES" SCOPE R"RULES( ;
      => dbEval( {|| _FIELD-><f1> := <x1> [, _FIELD-><fN> := <xN>] }, )RULES" SCOPE_ARGS R"RULES( )
#command REPLACE <f1> WITH <x1> [, <fN> WITH <xN>] ;
      => _FIELD-><f1> := <x1> [; _FIELD-><fN> := <xN>]
#command COUNT TO <var> )RULES" SCOPE R"RULES( ;
      => <var> := 0 ; dbEval( {|| <var> := <var> + 1 }, )RULES" SCOPE_ARGS R"RULES( )
#command SUM <x1> [, <xN>] TO <v1> [, <vN>] )RULES" SCOPE R"RULES( ;
      => <v1> := [ <vN> := ] 0 ; ;
         dbEval( {|| <v1> := <v1> + <x1> [, <vN> := <vN> + <xN>] }, )RULES" SCOPE_ARGS R"RULES( )
#command AVERAGE <x1> [, <xN>] TO <v1> [, <vN>] )RULES" SCOPE R"RULES( ;
      => M->__Avg := <v1> := [ <vN> := ] 0 ; ;
         dbEval( {|| M->__Avg := M->__Avg + 1, <v1> := <v1> + <x1> [, <vN> := <vN> + <xN>] }, )RULES" SCOPE_ARGS R"RULES( ) ; ;
         <v1> := <v1> / M->__Avg [; <vN> := <vN> / M->__Avg]
#command LIST [<list,...>] [<off: OFF>] [<toPrint: TO PRINTER>] [TO FILE <(toFile)>] )RULES" SCOPE R"RULES( ;
      => __dbList( <.off.>, { <{list}> }, .T., )RULES" SCOPE_ARGS R"RULES(, <.toPrint.>, <(toFile)> )
#command DISPLAY [<list,...>] [<off: OFF>] [<toPrint: TO PRINTER>] [TO FILE <(toFile)>] ;
             [FOR <for>] [WHILE <while>] [NEXT <next>] [RECORD <rec>] [<rest: REST>] [<all: ALL>] ;
      => __dbList( <.off.>, { <{list}> }, <.all.>, )RULES" SCOPE_ARGS R"RULES(, <.toPrint.>, <(toFile)> )

// ---- files of data ----
#command APPEND FROM <(file)> [FIELDS <fields,...>] )RULES" SCOPE R"RULES( [VIA <rdd>] ;
             [CODEPAGE <cp>] [CONNECTION <conn>] ;
      => __dbApp( <(file)>, { <(fields)> }, )RULES" SCOPE_ARGS R"RULES(, <rdd>, <conn>, <cp> )
#command APPEND FROM <(file)> [FIELDS <fields,...>] )RULES" SCOPE R"RULES( SDF [CODEPAGE <cp>] ;
      => __dbSDF( .F., <(file)>, { <(fields)> }, )RULES" SCOPE_ARGS R"RULES(, <cp> )
#command APPEND FROM <(file)> [FIELDS <fields,...>] )RULES" SCOPE R"RULES( DELIMITED [WITH <*delim*>] ;
             [CODEPAGE <cp>] ;
      => __dbDelim( .F., <(file)>, <(delim)>, { <(fields)> }, )RULES" SCOPE_ARGS R"RULES(, <cp> )
#command COPY TO <(file)> [FIELDS <fields,...>] )RULES" SCOPE R"RULES( [VIA <rdd>] ;
             [CODEPAGE <cp>] [CONNECTION <conn>] ;
      => __dbCopy( <(file)>, { <(fields)> }, )RULES" SCOPE_ARGS R"RULES(, <rdd>, <conn>, <cp> )
#command COPY TO <(file)> [FIELDS <fields,...>] )RULES" SCOPE R"RULES( SDF [CODEPAGE <cp>] ;
      => __dbSDF( .T., <(file)>, { <(fields)> }, )RULES" SCOPE_ARGS R"RULES(, <cp> )
#command COPY TO <(file)> [FIELDS <fields,...>] )RULES" SCOPE R"RULES( DELIMITED [WITH <*delim*>] ;
             [CODEPAGE <cp>] ;
      => __dbDelim( .T., <(file)>, <(delim)>, { <(fields)> }, )RULES" SCOPE_ARGS R"RULES(, <cp> )
#command COPY STRUCTURE TO <(file)> [FIELDS <fields,...>] => __dbCopyStruct( <(file)>, { <(fields)> } )
#command COPY STRUCTURE EXTENDED TO <(file)> => __dbCopyXStruct( <(file)> )
#command CREATE <(file)> [VIA <rdd>] [ALIAS <a>] [<new: NEW>] ;
      => __dbCreate( <(file)>, NIL, <rdd>, <.new.>, <(a)> )
#command CREATE <(file)> FROM <(src)> [VIA <rdd>] [ALIAS <a>] [<new: NEW>] ;
      => __dbCreate( <(file)>, <(src)>, <rdd>, <.new.>, <(a)> )
#command SORT TO <(file)> ON <fields,...> )RULES" SCOPE R"RULES( [VIA <rdd>] ;
             [CODEPAGE <cp>] [CONNECTION <conn>] ;
      => __dbSort( <(file)>, { <(fields)> }, )RULES" SCOPE_ARGS R"RULES(, <rdd>, <conn>, <cp> )
#command TOTAL ON <key> [FIELDS <fields,...>] TO <(file)> )RULES" SCOPE R"RULES( [VIA <rdd>] ;
             [CODEPAGE <cp>] [CONNECTION <conn>] ;
      => __dbTotal( <(file)>, <{key}>, { <(fields)> }, )RULES" SCOPE_ARGS R"RULES(, <rdd>, <conn>, <cp> )
#command UPDATE FROM <(alias)> ON <key> [<rand: RANDOM>] REPLACE <f1> WITH <x1> [, <fN> WITH <xN>] ;
      => __dbUpdate( <(alias)>, <{key}>, <.rand.>, {|| _FIELD-><f1> := <x1> [, _FIELD-><fN> := <xN>] } )
#command JOIN WITH <(alias)> TO <(file)> [FIELDS <fields,...>] [FOR <for>] [VIA <rdd>] ;
             [CODEPAGE <cp>] [CONNECTION <conn>] ;
      => __dbJoin( <(alias)>, <(file)>, { <(fields)> }, ;
                   if( Empty( #<for> ), {|| .T. }, <{for}> ), <rdd>, <conn>, <cp> )
#command COPY FILE <(src)> TO <(dst)>   => __CopyFile( <(src)>, <(dst)> )
#command RENAME <(old)> TO <(new)>      => FRename( <(old)>, <(new)> )
#command ERASE <(file)>                 => FErase( <(file)> )
#command DELETE FILE <(file)>           => FErase( <(file)> )

// ---- indexes, filters, relations ----
#command INDEX ON <key> [TAG <(tag)>] [TO <(file)>] )RULES" SCOPE R"RULES( [<all: ALL>] ;
             [EVAL <eval> [EVERY <every>]] [<u: UNIQUE>] [<asc: ASCENDING>] [<desc: DESCENDING>] ;
             [<add: ADDITIVE>] [<cur: USECURRENT>] [<custom: CUSTOM>] ;
      => ordCondSet( <"for">, <{for}>, [<.all.>], <{while}>, <{eval}>, <every>, RecNo(), ;
                     <next>, <rec>, [<.rest.>], [<.desc.>], , [<.add.>], [<.cur.>], [<.custom.>] ) ; ;
         ordCreate( <(file)>, <(tag)>, <"key">, <{key}>, [<.u.>] )
#command INDEX ON <key> TO <(file)> [<u: UNIQUE>] ;
      => dbCreateIndex( <(file)>, <"key">, <{key}>, if( <.u.>, .T., NIL ) )
#command REINDEX [EVAL <eval> [EVERY <every>]] ;
      => ordCondSet( , , , , <{eval}>, <every> ) ; ordListRebuild()
#command REINDEX                        => ordListRebuild()
#command SET INDEX TO [<(index1)> [, <(indexN)>]] [<add: ADDITIVE>] ;
      => if !<.add.> ; ordListClear() ; end [; ordListAdd( <(index1)> )] [; ordListAdd( <(indexN)> )]
#command SET ORDER TO                   => ordSetFocus( 0 )
#command SET ORDER TO <n>               => ordSetFocus( <n> )
#command SET ORDER TO TAG <(tag)> [IN <(bag)>] => ordSetFocus( <(tag)> [, <(bag)>] )
#command SET FILTER TO                  => dbClearFilter()
#command SET FILTER TO <exp>            => dbSetFilter( <{exp}>, <"exp"> )
#command SET FILTER TO <x: &>           => iif( Empty( <(x)> ), dbClearFilter(), dbSetFilter( <{x}>, <(x)> ) )
#command SET RELATION TO                => dbClearRelation()
#command SET RELATION [<add: ADDITIVE>] TO <key1> INTO <(alias1)> [, [TO] <keyN> INTO <(aliasN)>] ;
      => if !<.add.> ; dbClearRelation() ; end ; dbSetRelation( <(alias1)>, <{key1}>, <"key1"> ) ;
         [; dbSetRelation( <(aliasN)>, <{keyN}>, <"keyN"> )]
)RULES";

#undef SCOPE
#undef SCOPE_ARGS

// Settings switched ON or OFF: SET <word> ON|OFF|&var|( lValue ).
struct Switch {
  const char* word;
  const char* set;
};
const Switch kSwitches[] = {
    {"EXACT", "_SET_EXACT"},         {"FIXED", "_SET_FIXED"},           {"DELETED", "_SET_DELETED"},
    {"SOFTSEEK", "_SET_SOFTSEEK"},   {"EXCLUSIVE", "_SET_EXCLUSIVE"},   {"UNIQUE", "_SET_UNIQUE"},
    {"CONSOLE", "_SET_CONSOLE"},     {"ALTERNATE", "_SET_ALTERNATE"},   {"PRINTER", "_SET_PRINTER"},
    {"BELL", "_SET_BELL"},           {"CONFIRM", "_SET_CONFIRM"},       {"ESCAPE", "_SET_ESCAPE"},
    {"INSERT", "_SET_INSERT"},       {"EXIT", "_SET_EXIT"},             {"INTENSITY", "_SET_INTENSITY"},
    {"SCOREBOARD", "_SET_SCOREBOARD"}, {"WRAP", "_SET_WRAP"},           {"DELIMITERS", "_SET_DELIMITERS"},
    {"SCROLLBREAK", "_SET_SCROLLBREAK"}, {"STRICTREAD", "_SET_STRICTREAD"}, {"OPTIMIZE", "_SET_OPTIMIZE"},
    {"AUTOPEN", "_SET_AUTOPEN"},     {"HARDCOMMIT", "_SET_HARDCOMMIT"}, {"DEFEXTENSIONS", "_SET_DEFEXTENSIONS"},
    {"TRIMFILENAME", "_SET_TRIMFILENAME"}, {"FORCEOPT", "_SET_FORCEOPT"}, {"CANCEL", "_SET_CANCEL"},
    {"DEBUG", "_SET_DEBUG"},         {"MCENTER", "_SET_MCENTER"},
};

// Settings given a value: SET <words> TO <value>, and what SET <words> TO alone restores.
struct Valued {
  const char* words;
  const char* set;
  const char* empty;  // nullptr: the value is required
};
const Valued kValued[] = {
    {"DECIMALS", "_SET_DECIMALS", "0"},     {"EPOCH", "_SET_EPOCH", "1900"},
    {"MARGIN", "_SET_MARGIN", "0"},         {"TYPEAHEAD", "_SET_TYPEAHEAD", "0"},
    {"EVENTMASK", "_SET_EVENTMASK", nullptr}, {"VIDEOMODE", "_SET_VIDEOMODE", nullptr},
    {"MBLOCKSIZE", "_SET_MBLOCKSIZE", nullptr}, {"MEMOBLOCK", "_SET_MBLOCKSIZE", nullptr},
    {"MFILEEXT", "_SET_MFILEEXT", "\"\""},  {"AUTORDER", "_SET_AUTORDER", "0"},
    {"AUTOSHARE", "_SET_AUTOSHARE", "0"},   {"DBFLOCKSCHEME", "_SET_DBFLOCKSCHEME", "0"},
    {"IDLEREPEAT", "_SET_IDLEREPEAT", nullptr}, {"EOL", "_SET_EOL", nullptr},
    {"DIRSEPARATOR", "_SET_DIRSEPARATOR", nullptr}, {"CODEPAGE", "_SET_CODEPAGE", nullptr},
    {"LANGUAGE", "_SET_LANGUAGE", nullptr},
};

// SET DATE [TO] <style>: the date format of each national style, with and without the century.
struct DateStyle {
  const char* word;
  const char* format;  // two-digit years; the four-digit form widens "yy" to "yyyy"
};
const DateStyle kDateStyles[] = {
    {"AMERICAN", "mm/dd/yy"}, {"ANSI", "yy.mm.dd"},    {"BRITISH", "dd/mm/yy"}, {"FRENCH", "dd/mm/yy"},
    {"GERMAN", "dd.mm.yy"},   {"ITALIAN", "dd-mm-yy"}, {"JAPAN", "yy/mm/dd"},   {"USA", "mm-dd-yy"},
};

struct SetName {
  const char* name;
  int id;
};
const SetName kSetNames[] = {
    {"_SET_EXACT", _SET_EXACT},         {"_SET_FIXED", _SET_FIXED},
    {"_SET_DECIMALS", _SET_DECIMALS},   {"_SET_DATEFORMAT", _SET_DATEFORMAT},
    {"_SET_EPOCH", _SET_EPOCH},         {"_SET_PATH", _SET_PATH},
    {"_SET_DEFAULT", _SET_DEFAULT},     {"_SET_EXCLUSIVE", _SET_EXCLUSIVE},
    {"_SET_SOFTSEEK", _SET_SOFTSEEK},   {"_SET_UNIQUE", _SET_UNIQUE},
    {"_SET_DELETED", _SET_DELETED},     {"_SET_CANCEL", _SET_CANCEL},
    {"_SET_DEBUG", _SET_DEBUG},         {"_SET_TYPEAHEAD", _SET_TYPEAHEAD},
    {"_SET_COLOR", _SET_COLOR},         {"_SET_CURSOR", _SET_CURSOR},
    {"_SET_CONSOLE", _SET_CONSOLE},     {"_SET_ALTERNATE", _SET_ALTERNATE},
    {"_SET_ALTFILE", _SET_ALTFILE},     {"_SET_DEVICE", _SET_DEVICE},
    {"_SET_EXTRA", _SET_EXTRA},         {"_SET_EXTRAFILE", _SET_EXTRAFILE},
    {"_SET_PRINTER", _SET_PRINTER},     {"_SET_PRINTFILE", _SET_PRINTFILE},
    {"_SET_MARGIN", _SET_MARGIN},       {"_SET_BELL", _SET_BELL},
    {"_SET_CONFIRM", _SET_CONFIRM},     {"_SET_ESCAPE", _SET_ESCAPE},
    {"_SET_INSERT", _SET_INSERT},       {"_SET_EXIT", _SET_EXIT},
    {"_SET_INTENSITY", _SET_INTENSITY}, {"_SET_SCOREBOARD", _SET_SCOREBOARD},
    {"_SET_DELIMITERS", _SET_DELIMITERS}, {"_SET_DELIMCHARS", _SET_DELIMCHARS},
    {"_SET_WRAP", _SET_WRAP},           {"_SET_MESSAGE", _SET_MESSAGE},
    {"_SET_MCENTER", _SET_MCENTER},     {"_SET_SCROLLBREAK", _SET_SCROLLBREAK},
    {"_SET_EVENTMASK", _SET_EVENTMASK}, {"_SET_VIDEOMODE", _SET_VIDEOMODE},
    {"_SET_MBLOCKSIZE", _SET_MBLOCKSIZE}, {"_SET_MFILEEXT", _SET_MFILEEXT},
    {"_SET_STRICTREAD", _SET_STRICTREAD}, {"_SET_OPTIMIZE", _SET_OPTIMIZE},
    {"_SET_AUTOPEN", _SET_AUTOPEN},     {"_SET_AUTORDER", _SET_AUTORDER},
    {"_SET_AUTOSHARE", _SET_AUTOSHARE}, {"_SET_LANGUAGE", _SET_LANGUAGE},
    {"_SET_IDLEREPEAT", _SET_IDLEREPEAT}, {"_SET_FILECASE", _SET_FILECASE},
    {"_SET_DIRCASE", _SET_DIRCASE},     {"_SET_DIRSEPARATOR", _SET_DIRSEPARATOR},
    {"_SET_EOF", _SET_EOF},             {"_SET_HARDCOMMIT", _SET_HARDCOMMIT},
    {"_SET_FORCEOPT", _SET_FORCEOPT},   {"_SET_DBFLOCKSCHEME", _SET_DBFLOCKSCHEME},
    {"_SET_DEFEXTENSIONS", _SET_DEFEXTENSIONS}, {"_SET_EOL", _SET_EOL},
    {"_SET_TRIMFILENAME", _SET_TRIMFILENAME}, {"_SET_HBOUTLOG", _SET_HBOUTLOG},
    {"_SET_HBOUTLOGINFO", _SET_HBOUTLOGINFO}, {"_SET_CODEPAGE", _SET_CODEPAGE},
    {"_SET_OSCODEPAGE", _SET_OSCODEPAGE}, {"_SET_TIMEFORMAT", _SET_TIMEFORMAT},
    {"_SET_DBCODEPAGE", _SET_DBCODEPAGE},
};

std::string centuryFormat(const char* format) {
  std::string f = format;
  size_t y = f.find("yy");
  return f.replace(y, 2, "yyyy");
}

std::string build() {
  std::string text;
  for (const SetName& s : kSetNames) text += "#define " + std::string(s.name) + " " + std::to_string(s.id) + "\n";
  // The dialect this preprocessor speaks, for scripts that test for it.
  text += "#define __HARBOUR__ 0x030200\n";
#ifdef _WIN32
  text += "#define __PLATFORM__WINDOWS\n";
#else
  text += "#define __PLATFORM__UNIX\n#define __PLATFORM__LINUX\n";
#endif
  text += kRules;
  for (const Switch& s : kSwitches) {
    std::string w = s.word, set = s.set;
    text += "#command SET " + w + " <x: ON, OFF, &> => Set( " + set + ", <(x)> )\n";
    text += "#command SET " + w + " ( <x> ) => Set( " + set + ", <x> )\n";
  }
  for (const Valued& v : kValued) {
    std::string w = v.words, set = v.set;
    text += "#command SET " + w + " TO <x> => Set( " + set + ", <x> )\n";
    if (v.empty) text += "#command SET " + w + " TO => Set( " + set + ", " + v.empty + " )\n";
  }
  for (const DateStyle& d : kDateStyles) {
    text += "#command SET DATE [TO] " + std::string(d.word) + " => Set( _SET_DATEFORMAT, iif( __SetCentury(), \"" +
            centuryFormat(d.format) + "\", \"" + d.format + "\" ) )\n";
  }
  return text;
}

}  // namespace

std::string_view standardRulesText() {
  static const std::string text = build();
  return text;
}

}  // namespace tarvel::pp
