/*
 * hbclass.ch: the class declarations (CLASS ... ENDCLASS, DATA, METHOD ...) are rules of the
 * script engine's own and in force in every preprocessed script; including this file adds
 * nothing, so programs written with it compile unchanged.
 */
