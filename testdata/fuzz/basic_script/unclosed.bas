Function F(X)
  If X Then
    For I = 1 To 3
