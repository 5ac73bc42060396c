/*
 * common.ch: names for the logical constants, tests of a value's type, and the DEFAULT and
 * UPDATE commands.
 */
#ifndef _COMMON_CH
#define _COMMON_CH

#define TRUE                .T.
#define FALSE               .F.
#define YES                 .T.
#define NO                  .F.

#translate ISNIL( <v> )       => ( <v> == NIL )
#translate ISARRAY( <v> )     => ( ValType( <v> ) == "A" )
#translate ISBLOCK( <v> )     => ( ValType( <v> ) == "B" )
#translate ISCHARACTER( <v> ) => ( ValType( <v> ) == "C" )
#translate ISDATE( <v> )      => ( ValType( <v> ) == "D" )
#translate ISLOGICAL( <v> )   => ( ValType( <v> ) == "L" )
#translate ISMEMO( <v> )      => ( ValType( <v> ) == "M" )
#translate ISNUMBER( <v> )    => ( ValType( <v> ) == "N" )
#translate ISOBJECT( <v> )    => ( ValType( <v> ) == "O" )

/* DEFAULT x TO 1, y TO "a": give each variable that is NIL the value after TO */
#xcommand DEFAULT <v1> TO <x1> [, <vn> TO <xn>] => ;
          IF <v1> == NIL ; <v1> := <x1> ; END [; IF <vn> == NIL ; <vn> := <xn> ; END]

/* UPDATE v IF cond TO x: assign only when the condition holds */
#command UPDATE <v> IF <cond> TO <x> => IF <cond> ; <v> := <x> ; END

#endif
