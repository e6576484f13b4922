Dim S
S = "a" & Chr(13) & Chr(10) & "b" & """quoted"""
Result = Len(S) + InStr(S, "b") ' a comment
Rem another comment
