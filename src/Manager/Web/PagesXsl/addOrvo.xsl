<?xml version="1.0" encoding="UTF-8"?>
<!-- The form of a new site. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:include href="header.xsl"/>
<xsl:include href="menu.xsl"/>
<xsl:output method="html" encoding="ISO-8859-1" indent="no"/>

<!-- No maxlength on a name: a browser would cut a longer one without a word; the server refuses a name beyond 200 characters and says why. -->
<xsl:template match="/">
<html>
<head>
<title>Orvo MultiSite</title>
<link rel="stylesheet" href="style.css" type="text/css"/>
</head>
<body>
<xsl:call-template name="header"/>
<div class="main">
<xsl:call-template name="menu"/>
<div class="content">
<h1>Adicionar site</h1>
<xsl:if test="AddOrvo/Errors = 301"><p class="error" id="Errors"><xsl:choose><xsl:when test="AddOrvo/ErrorText"><xsl:value-of select="AddOrvo/ErrorText"/></xsl:when><xsl:otherwise>Site recusado: o identificador deve ser um número livre diferente de 0, a porta um número diferente de 0, e o nome não pode conter \ / : " nem ser . ou ..</xsl:otherwise></xsl:choose></p></xsl:if>
<form method="post" action="addOrvo.xml">
<table class="form">
<tr><td>Identificador</td><td><input type="text" name="OrvoId" id="OrvoId" value="{AddOrvo/Id}" maxlength="5"/></td></tr>
<tr><td>Nome</td><td><input type="text" name="Name" id="Name" value="{AddOrvo/Name}"/><br/><small class="hint" id="NameHint">1 a 200 caracteres</small></td></tr>
<tr><td>Porta XML-RPC do console</td><td><input type="text" name="RpcPort" id="RpcPort" value="{AddOrvo/RpcPort}" maxlength="5"/></td></tr>
<tr><td>Grupo</td><td><select name="Grupo" id="Grupo">
<xsl:for-each select="AddOrvo/Grupos/Grupo">
<option value="{Id}"><xsl:if test="GroupSelected"><xsl:attribute name="selected">selected</xsl:attribute></xsl:if><xsl:value-of select="Nome"/></option>
</xsl:for-each>
</select></td></tr>
</table>
<input type="submit" class="button" name="btn_add" id="btn_add" value="Adicionar"/>
</form>
</div>
</div>
</body>
</html>
</xsl:template>

</xsl:stylesheet>
